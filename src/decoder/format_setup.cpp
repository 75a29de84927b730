// SPDX-License-Identifier: MIT
#include "decoder/format_setup.h"

#include <cstring>

#include "decoder/routines.h"
#include "engine/back_end_detect.h"

namespace adpcmdec_vorn {
namespace {

// Extra data is the cbSize tail of a WAVE format chunk: 16-bit words in host
// byte order, at any alignment.
uint16_t extraWord(const ADPCM_FormatInfo &info, std::size_t byteOffset) {
    uint16_t word;
    std::memcpy(&word, static_cast<const unsigned char *>(info.extraData) + byteOffset, sizeof word);
    return word;
}

void setUpDvi(ADPCM_DecState &st, const ADPCM_FormatInfo &info) {
    if (info.extraSize >= 2 && info.extraData != nullptr) st.samplesPerBlock = extraWord(info, 0);
    st.putData = st.channels == 2 ? wav_DviADPCMPutData_ST : wav_DviADPCMPutDataMono;
}

// Pairs 0..6 of the stream are never read: indices 0..6 always use the
// standard table. Pairs 7..numCoef-1 are copied only when numCoef is 8..17
// and the extra data holds the whole list; otherwise no pair at all is
// copied, and numCoef stays as read.
void copyCustomPairs(ADPCM_DecState &st, const ADPCM_FormatInfo &info) {
    const unsigned numCoef = st.numCoef;
    if (numCoef < 8 || numCoef > 7 + kCustomCoefSlots) return;
    if (info.extraSize < 4 * (numCoef + 1)) return;
    for (unsigned pair = 7; pair < numCoef; ++pair) {
        st.customCoef[pair - 7][0] = static_cast<int16_t>(extraWord(info, 4 + 4 * pair));
        st.customCoef[pair - 7][1] = static_cast<int16_t>(extraWord(info, 6 + 4 * pair));
    }
}

void setUpMs(ADPCM_DecState &st, const ADPCM_FormatInfo &info) {
    if (info.extraSize >= 4 && info.extraData != nullptr) {
        st.samplesPerBlock = extraWord(info, 0);
        st.numCoef = extraWord(info, 2);
        copyCustomPairs(st, info);
    }
    st.putData = st.channels == 2 ? wav_MSADPCMPutDataST : wav_MSADPCMPutDataMono;
}

}  // namespace

bool isSupportedFormat(const ADPCM_FormatInfo &info) {
    // The format code is compared whole: 0x00010011 is not IMA ADPCM.
    if (info.formatTag != ADPCM_FORMAT_DVIADPCM && info.formatTag != ADPCM_FORMAT_MSADPCM) return false;
    if (info.bitsPerSample != 4) return false;
    if (info.blockAlign == 0) return false;
    if (info.channels != 1 && info.channels != 2) return false;
    return true;
}

void setUpState(ADPCM_DecState &st, const ADPCM_FormatInfo &info) {
    st.sampleRate = info.sampleRate;
    st.formatTag = static_cast<uint16_t>(info.formatTag);
    st.channels = info.channels;
    st.blockAlign = info.blockAlign;
    st.bitsPerSample = info.bitsPerSample;
    st.backEnd = static_cast<uint8_t>(pickBackEnd(detectCpuFeatures()));
    if (info.formatTag == ADPCM_FORMAT_DVIADPCM)
        setUpDvi(st, info);
    else
        setUpMs(st, info);
}

}  // namespace adpcmdec_vorn
