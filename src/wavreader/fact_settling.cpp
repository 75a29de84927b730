// SPDX-License-Identifier: MIT
#include "fact_settling.h"

#include "data_end.h"

namespace adpcmdec_wav {

int32_t settleFact(ADPCM_WavReader &r) {
    const size_t enough = r.layout.blockAlign + size_t{r.layout.headerBytes};
    const int32_t err = r.input.fill(enough, r.dataEnd);
    if (err != ADPCM_WAV_OK) return err;
    const size_t ready = r.input.ready(r.dataEnd);
    if (ready >= enough) {
        r.factPending = false;
        r.info.warnings |= ADPCM_WAV_WARN_FACT_IGNORED;
        return ADPCM_WAV_OK;
    }
    learnDataEnd(r, r.input.position() + ready);
    return ADPCM_WAV_OK;
}

}  // namespace adpcmdec_wav
