// SPDX-License-Identifier: MIT
#include "test_ca.h"

#include <cidbox_test/environment.h>
#include <cidbox_test/process.h>

#include <stdexcept>

namespace cidbox::mqtt::testkit {
namespace {

using namespace std::chrono_literals;

// Has the openssl program make a short-lived certificate authority and a broker certificate signed
// by it, as files in the caller's folder. The constructor's commands run in order because the last
// one reads files the first two wrote; run throws at the first failure, so later ones never start.
void run(std::vector<std::string> argv)
{
    cidbox::test::Process p(argv, cidbox::test::Environment::current());
    auto s = p.waitExit(60s);
    if (!s || !s->ok())
        throw std::runtime_error(argv[0] + " " + argv[1] + " failed: " + p.stderrText());
}

} // namespace

bool TestCa::available()
{
    // command is built into the shell, so it needs sh to run it.
    cidbox::test::Process p({"sh", "-c", "command -v openssl"},
                            cidbox::test::Environment::current());
    auto s = p.waitExit(10s);
    return s && s->ok();
}

TestCa::TestCa(const cidbox::test::TempDir& dir, const std::string& name)
{
    caFile = dir.file(name + ".crt");
    const auto caKey = dir.file(name + ".key");
    certFile = dir.file(name + "-broker.crt");
    keyFile = dir.file(name + "-broker.key");
    const auto csr = dir.file(name + "-broker.csr");
    // The names go in through a file at signing, since openssl x509 does not by default copy
    // extensions from a request.
    const auto ext = dir.write(name + "-broker.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
         "/CN=cidbox test CA " + name, "-keyout", caKey.string(), "-out", caFile.string()});
    run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
         keyFile.string(), "-out", csr.string()});
    run({"openssl", "x509", "-req", "-in", csr.string(), "-CA", caFile.string(), "-CAkey",
         caKey.string(), "-CAcreateserial", "-days", "2", "-extfile", ext.string(), "-out",
         certFile.string()});
}

} // namespace cidbox::mqtt::testkit
