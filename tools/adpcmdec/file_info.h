// SPDX-License-Identifier: MIT
// --info for one file: its description on standard output, as text or as
// one JSON object. Returns the exit status.
#pragma once

#include <string>

#include "reporter.h"

namespace adpcmdec_tool {

int describeFile(const std::string &path, bool json, Reporter &reporter);

}  // namespace adpcmdec_tool
