// SPDX-License-Identifier: MIT
// One reader thread per source (see source_reader.h), started by BX_Init
// and stopped by BX_Free or when the library is unloaded; stopping wakes
// them through an eventfd, so it never waits for a device.
#include "audio_backend_impl.h"

#include "audio_status.h"

#include "core/status_files.h"

#include <mutex>
#include <unistd.h>

namespace cidbox {
namespace audio {
namespace {

// Joins the channels of several sources into one row of box lines and keeps a status file while it
// runs. init builds a SourceReader for each source, starts them and maps every box line to a
// reader and its local line; receive looks up that map and passes the call on. Each reader gets
// publish as its callback, which gathers the state of all readers and writes the file. publish and
// release share a mutex and the running_ flag, so a late callback cannot write after the removal.
class AudioBackend final : public Backend {
public:
    AudioBackend(std::vector<SourceSpec> sources, BackendOptions options)
        : specs_(std::move(sources)),
          options_(std::move(options)),
          status_(options_.statusFolder, kStatusKind)
    {}

    ~AudioBackend() override { release(); }

    void init() override
    {
        // A repeated init starts over; without this the new readers and lines would be added to
        // the old ones.
        release();
        {
            std::lock_guard lock(publishMutex_);
            running_ = true;
        }
        for (const SourceSpec& spec : specs_)
            readers_.push_back(std::make_unique<SourceReader>(spec, options_.sources(spec),
                                                              options_.decoders, options_.timings,
                                                              [this] { publish(); }));
        // Started only when readers_ is complete: a running reader may call publish, which walks
        // the vector that push_back can reallocate.
        for (auto& r : readers_)
            r->start();
        const auto deadline = std::chrono::steady_clock::now() + options_.settle;
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            const int n = readers_[i]->settleLineCount(deadline);
            for (int l = 0; l < n; ++l)
                lines_.push_back({readers_[i].get(), l});
        }
        publish();
    }

    void setType(int32_t) override {} // the sources decide the lines, not the model

    int32_t lineCount() override { return static_cast<int32_t>(lines_.size()); }

    int32_t receive(int32_t line, char out[CIDBOX_BUFFER_SIZE]) override
    {
        if (line < 0 || static_cast<std::size_t>(line) >= lines_.size())
            return -1;
        const auto& [reader, local] = lines_[static_cast<std::size_t>(line)];
        return reader->receive(local, out);
    }

    void release() override
    {
        // Done without publishMutex_, which a reader may need to finish a publish already under
        // way.
        for (auto& r : readers_)
            r->stop();
        {
            std::lock_guard lock(publishMutex_);
            running_ = false;
            status_.remove();
        }
        lines_.clear();
        readers_.clear();
    }

private:
    void publish()
    {
        std::lock_guard lock(publishMutex_);
        if (!running_)
            return;
        std::vector<SourceStatus> all;
        for (auto& r : readers_)
            all.push_back(r->status());
        status_.write(formatStatus(::getpid(), all));
    }

    const std::vector<SourceSpec> specs_;
    // Must stay declared before status_, whose initializer reads options_.statusFolder.
    const BackendOptions options_;
    std::vector<std::unique_ptr<SourceReader>> readers_;
    // Indexed by box line. The pointers are borrowed from readers_, so release empties this list
    // first.
    std::vector<std::pair<SourceReader*, int>> lines_;
    std::mutex publishMutex_;
    bool running_ = false;
    StatusFile status_;
};

} // namespace

SourceFactory realSources()
{
    return [](const SourceSpec& spec) {
        return spec.kind == SourceSpec::Kind::File ? makeFileSource(spec.name)
                                                   : makeAlsaSource(spec.name, spec.channels);
    };
}

std::unique_ptr<Backend> makeAudioBackendWith(const std::vector<SourceSpec>& sources,
                                              BackendOptions options)
{
    return std::make_unique<AudioBackend>(sources, std::move(options));
}

} // namespace audio

std::unique_ptr<Backend> makeAudioBackend(const std::vector<audio::SourceSpec>& sources,
                                          const std::string& statusFolder)
{
    audio::BackendOptions options;
    options.statusFolder = statusFolder;
    return audio::makeAudioBackendWith(sources, std::move(options));
}

std::string audioStatusReport(const std::vector<audio::SourceSpec>& sources,
                              const std::string& statusFolder)
{
    return audio::statusReport(sources, statusFolder);
}

} // namespace cidbox
