// SPDX-License-Identifier: MIT
// A certificate authority made for one test with openssl, and a broker
// certificate it signs for 127.0.0.1 and localhost.
#pragma once

#include <cidbox_test/temp_dir.h>

#include <filesystem>

namespace cidbox::mqtt::testkit {

struct TestCa {
    static bool available(); // the openssl program is installed

    // Throws std::runtime_error when openssl fails.
    explicit TestCa(const cidbox::test::TempDir& dir, const std::string& name = "ca");

    std::filesystem::path caFile, certFile, keyFile;
};

} // namespace cidbox::mqtt::testkit
