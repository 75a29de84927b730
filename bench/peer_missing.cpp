// SPDX-License-Identifier: MIT
// Stands in for a peer whose development package was not found.
#include "peers.h"

namespace adpcmdec_bench {
#if !defined(ADPCMDEC_BENCH_HAVE_LIBAVCODEC) || !defined(ADPCMDEC_BENCH_HAVE_LIBSNDFILE)
namespace {

bool unavailable(const Stream &, std::vector<int16_t> &, std::string &error) {
    error = "not built in";
    return false;
}
bool never(const Stream &) { return false; }

}  // namespace
#endif

#ifndef ADPCMDEC_BENCH_HAVE_LIBAVCODEC
Peer libavcodecPeer() { return {"libavcodec", false, unavailable, never}; }
#endif
#ifndef ADPCMDEC_BENCH_HAVE_LIBSNDFILE
Peer libsndfilePeer() { return {"libsndfile", false, unavailable, never}; }
#endif

}  // namespace adpcmdec_bench
