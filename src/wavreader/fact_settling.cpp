// SPDX-License-Identifier: MIT
#include "fact_settling.h"

#include "data_end.h"

namespace adpcmdec_wav {

int32_t settleFact(ADPCM_WavReader &r) {
    const uint64_t enough = r.layout.blockAlign + uint64_t{r.layout.headerBytes};
    uint64_t ahead = 0;
    const int32_t err = r.input.lookAhead(enough, r.dataEnd, ahead);
    if (err != ADPCM_WAV_OK) return err;
    if (ahead >= enough) {
        r.factPending = false;
        r.info.warnings |= ADPCM_WAV_WARN_FACT_IGNORED;
        return ADPCM_WAV_OK;
    }
    // Short of the block and a header: the data ends there. (Input that can
    // neither seek nor tell its size counts no more than its window holds,
    // and the open refuses a window too small for this there.)
    learnDataEnd(r, r.input.position() + ahead);
    return ADPCM_WAV_OK;
}

}  // namespace adpcmdec_wav
