// SPDX-License-Identifier: MIT
#include "stream_check.h"

#include "format_names.h"

namespace adpcmdec_tool {

// Tests the header fields one by one and stops at the first that rules decoding out, leaving the
// reason in why. The layout is asked for last, so blockLayoutFor sees only a known format, one or
// two channels and a block align above 0. The layout is meant for use only when the result is
// true.
bool checkDecodable(const WaveFormat &f, BlockLayout &layout, std::string &why) {
    if (f.formatTag != kFormatMsAdpcm && f.formatTag != kFormatImaAdpcm) {
        why = "unsupported format " + formatNameAndTag(f.formatTag);
        if (f.fileFormatTag == kFormatExtensible) why = "unsupported WAVE_FORMAT_EXTENSIBLE sub-format " + formatNameAndTag(f.formatTag);
        return false;
    }
    const std::string name = formatName(f.formatTag);
    if (f.bitsPerSample != 4) {
        why = name + " with " + std::to_string(f.bitsPerSample) + " bits per sample is not supported (only 4)";
        return false;
    }
    if (f.channels != 1 && f.channels != 2) {
        why = name + " with " + std::to_string(f.channels) + " channels is not supported (only 1 or 2)";
        return false;
    }
    if (f.blockAlign == 0) {
        why = "block align is 0";
        return false;
    }
    if (f.sampleRate == 0) {
        why = "sample rate is 0";
        return false;
    }
    if (!blockLayoutFor(f.formatTag, f.channels, f.blockAlign, layout, why)) {
        // Puts the format and channel mode in front of the reason blockLayoutFor has just left in
        // why.
        why = name + (f.channels == 2 ? " stereo: " : " mono: ") + why;
        return false;
    }
    return true;
}

}  // namespace adpcmdec_tool
