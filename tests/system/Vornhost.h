#pragma once

#include "support/HostTest.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace vornTest {

// What a run of the built vornhost left.
struct HostRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the vornhost beside this test program, with the arguments given and the environment
// settings (NAME=value) added to this program's.
HostRun runVornhost(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {});

// The .vrm files of the folder that VORN_AVATARS names, sorted; empty when it names none.
std::vector<std::string> avatarFiles();

} // namespace vornTest
