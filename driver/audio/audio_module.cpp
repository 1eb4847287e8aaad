// SPDX-License-Identifier: MIT
// The audio backend as the library's private module cidbox-audio.so: only
// a process whose setting is audio:... maps ALSA and libsndfile.
#include "audio_backend.h"
#include "core/backend_module.h"

namespace {

cidbox::Backend* makeFromSetting(const cidbox::DeviceSetting& setting,
                                 const std::string& runtimeFolder)
{
    return cidbox::makeAudioBackend(setting.audioSources, runtimeFolder).release();
}

} // namespace

CIDBOX_BACKEND_MODULE("audio", &makeFromSetting)
