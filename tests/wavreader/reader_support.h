// SPDX-License-Identifier: MIT
// Helpers for the WAVE reader's tests: streams of random blocks in WAVE
// files built byte by byte, the decoder's one-call decode of them, inputs
// through the callbacks (seekable or not, with or without a size, counting
// what is read), and a reader in aligned memory of the default size or the
// smallest one that works, for suites that run at both.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "adpcmdec_vorn.h"
#include "adpcmdec_wav.h"
#include "wav_bytes.h"

namespace reader_testing {

using tool_testing::Bytes;
using tool_testing::framesPerBlock;
using tool_testing::makeStream;
using tool_testing::randomBytes;
using tool_testing::Stream;

// The decoder's description of a stream; its extra data as host-order words
// in `extra`, which must outlive it.
inline ADPCM_FormatInfo formatInfo(const tool_testing::FmtFields &fmt, std::vector<uint16_t> &extra) {
    extra.assign((fmt.extra.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < fmt.extra.size() / 2; ++i) extra[i] = tool_testing::getLe16(&fmt.extra[2 * i]);
    ADPCM_FormatInfo info{};
    info.formatTag = fmt.tag;
    info.channels = fmt.channels;
    info.sampleRate = fmt.rate;
    info.blockAlign = fmt.blockAlign;
    info.bitsPerSample = 4;
    info.extraSize = static_cast<uint16_t>(fmt.extra.size());
    info.extraData = extra.empty() ? nullptr : extra.data();
    return info;
}

// The decoder's samples for the whole of `data`, in one call.
inline std::vector<int16_t> oneCallDecode(const tool_testing::FmtFields &fmt, const Bytes &data) {
    std::vector<uint16_t> extra;
    const ADPCM_FormatInfo info = formatInfo(fmt, extra);
    alignas(16) unsigned char mem[256];
    ADPCM_DecState *st = ADPCM_InitDecoder(mem, &info);
    EXPECT_NE(st, nullptr);
    if (st == nullptr) return {};
    std::vector<int16_t> out(data.size() * 2 + 16);
    auto outSize = static_cast<uint32_t>(out.size() * 2);
    ADPCM_Decode(st, data.data(), static_cast<uint32_t>(data.size()), out.data(), &outSize);
    out.resize(outSize / 2);
    return out;
}

inline std::vector<int16_t> oneCallDecode(const Stream &s) { return oneCallDecode(s.fmt, s.data); }

inline Bytes plainFile(const Stream &s) {
    return tool_testing::riffWave({tool_testing::fmtChunk(s.fmt), {"data", s.data, std::nullopt}});
}

// An input served through the callbacks from bytes in memory, or from a
// generator for files too large to hold.
struct CallbackInput {
    Bytes bytes;
    uint64_t virtualSize = 0;  // with `generate`: the input's size
    uint8_t (*generate)(uint64_t offset) = nullptr;
    bool seekable = true;
    bool sized = true;
    std::size_t largestRead = 0;          // 0: as asked; else at most this many per read
    uint64_t failReadsFrom = UINT64_MAX;  // a read at or beyond this offset reports an error
    int failingSeeks = 0;                 // the next this many seeks fail

    uint64_t pos = 0;
    uint64_t bytesRead = 0;
    std::size_t reads = 0, seeks = 0;
    std::size_t largestAsked = 0;  // the most bytes one read asked for

    uint64_t total() const { return generate != nullptr ? virtualSize : bytes.size(); }
    void rewind() {
        pos = bytesRead = 0;
        reads = seeks = largestAsked = 0;
    }

    static size_t read(void *user, void *buf, size_t n) {
        auto *in = static_cast<CallbackInput *>(user);
        ++in->reads;
        if (n > in->largestAsked) in->largestAsked = n;
        if (in->pos >= in->failReadsFrom) return static_cast<size_t>(-1);
        if (in->largestRead != 0 && n > in->largestRead) n = in->largestRead;
        const uint64_t left = in->pos < in->total() ? in->total() - in->pos : 0;
        if (n > left) n = static_cast<size_t>(left);
        auto *out = static_cast<uint8_t *>(buf);
        if (in->generate == nullptr && n > 0) std::memcpy(out, &in->bytes[static_cast<size_t>(in->pos)], n);
        for (size_t i = 0; in->generate != nullptr && i < n; ++i) out[i] = in->generate(in->pos + i);
        in->pos += n;
        in->bytesRead += n;
        return n;
    }
    static int seek(void *user, uint64_t offset) {
        auto *in = static_cast<CallbackInput *>(user);
        ++in->seeks;
        if (in->failingSeeks > 0) {
            --in->failingSeeks;
            return -1;
        }
        in->pos = offset;  // like fseek, beyond the end too
        return 0;
    }
    static uint64_t size(void *user) { return static_cast<CallbackInput *>(user)->total(); }

    ADPCM_WavIO io() {
        ADPCM_WavIO io{};
        io.read = &CallbackInput::read;
        io.seek = seekable ? &CallbackInput::seek : nullptr;
        io.size = sized ? &CallbackInput::size : nullptr;
        io.user = this;
        return io;
    }
};

// The reader sizes the suites run at: the default reader, and the smallest
// one that works (a window of the smallest size, a memory input none); and
// one of 16 KiB, whose stage and window hold a lane group of small blocks.
enum class ReaderSize { Default, Smallest, In16KiB };
inline const ReaderSize kReaderSizes[] = {ReaderSize::Default, ReaderSize::Smallest};
inline ReaderSize gReaderSize = ReaderSize::Default;  // what a Reader made now gets
inline std::string sizeName(ReaderSize s) {
    return s == ReaderSize::Default ? "DefaultReader" : s == ReaderSize::Smallest ? "SmallestReader" : "Reader16KiB";
}

inline uint32_t smallestMemoryReader() { return ADPCM_WavGetReaderSizeFor(1) - ADPCM_WAV_SMALLEST_WINDOW; }

// Suites whose tests run once at each reader size, alone or with a
// parameter of their own.
class AtEachSize : public ::testing::TestWithParam<ReaderSize> {
protected:
    void SetUp() override { gReaderSize = GetParam(); }
    void TearDown() override { gReaderSize = ReaderSize::Default; }
};
template <class P>
class AtEachSizeWith : public ::testing::TestWithParam<std::tuple<P, ReaderSize>> {
protected:
    void SetUp() override { gReaderSize = std::get<1>(this->GetParam()); }
    void TearDown() override { gReaderSize = ReaderSize::Default; }
    const P &param() const { return std::get<0>(this->GetParam()); }
};
#define ADPCMDEC_AT_EACH_READER_SIZE(suite)                                   \
    INSTANTIATE_TEST_SUITE_P(Sizes, suite, ::testing::ValuesIn(kReaderSizes), \
                             [](const ::testing::TestParamInfo<ReaderSize> &i) { return sizeName(i.param); })

// A reader in memory of the size gReaderSize asked for when it was made,
// with guard bytes after it that the reader must leave alone.
class Reader {
public:
    explicit Reader(ReaderSize size = gReaderSize) : size_(size) {}
    ~Reader() {
        if (!guardsIntact()) ADD_FAILURE() << "the reader wrote past its " << memSize_ << " bytes";
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    bool openMemory(const Bytes &file) {
        file_ = file;
        memSize_ = size_ == ReaderSize::Default    ? ADPCM_WavGetReaderSize()
                   : size_ == ReaderSize::Smallest ? smallestMemoryReader()
                                                   : 16384;
        r_ = size_ == ReaderSize::Default
                 ? ADPCM_WavOpenMemory(memory(), file_.data(), file_.size(), &info_, &error_)
                 : ADPCM_WavOpenMemoryIn(memory(), memSize_, file_.data(), file_.size(), &info_, &error_);
        return r_ != nullptr;
    }
    bool open(CallbackInput &in) {
        const ADPCM_WavIO io = in.io();
        if (size_ == ReaderSize::Default) {
            memSize_ = ADPCM_WavGetReaderSize();
            r_ = ADPCM_WavOpen(memory(), &io, &info_, &error_);
            return r_ != nullptr;
        }
        memSize_ = size_ == ReaderSize::Smallest ? ADPCM_WavGetReaderSizeFor(1) : 16384;
        r_ = ADPCM_WavOpenIn(memory(), memSize_, &io, &info_, &error_);
        if (r_ == nullptr && error_ == ADPCM_WAV_ERR_MEMORY && io.seek == nullptr && io.size == nullptr) {
            // A fact count on input that can neither seek nor tell its size:
            // the smallest reader that works holds a block and a header.
            in.rewind();
            memSize_ = ADPCM_WavGetReaderSizeFor(info_.blockAlign + 16u);
            r_ = ADPCM_WavOpenIn(memory(), memSize_, &io, &info_, &error_);
        }
        return r_ != nullptr;
    }

    ADPCM_WavReader *get() const { return r_; }
    const ADPCM_WavInfo &info() const { return info_; }
    ADPCM_WavInfo currentInfo() const {
        ADPCM_WavInfo i{};
        EXPECT_EQ(ADPCM_WavGetInfo(r_, &i), 0);
        return i;
    }
    int32_t error() const { return error_; }
    uint32_t memorySize() const { return memSize_; }

    // Reads `frames` frames (all to the end when SIZE_MAX) in requests of
    // `request` frames.
    std::vector<int16_t> read(std::size_t frames, std::size_t request = 4096) {
        std::vector<int16_t> out;
        const unsigned ch = info_.channels;
        std::vector<int16_t> buf(request * ch + 1, 0x5A5A);
        while (out.size() / ch < frames) {
            const std::size_t want = std::min(request, frames - out.size() / ch);
            buf[want * ch] = 0x5A5A;
            const std::size_t got = ADPCM_WavReadFrames(r_, buf.data(), want);
            EXPECT_LE(got, want);
            EXPECT_EQ(buf[want * ch], 0x5A5A) << "wrote past the request";
            out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got * ch));
            if (got < want) break;
        }
        return out;
    }

private:
    static constexpr uint8_t kGuard = 0xC3;
    // memSize_ bytes and 64 guard bytes, aligned for a pointer and a 64-bit
    // integer as the header asks.
    void *memory() {
        store_.reset(new uint64_t[(memSize_ + 64 + 7) / 8]);
        std::memset(store_.get(), kGuard, memSize_ + 64);
        guardEnd_ = memSize_ + 64;
        return store_.get();
    }
    bool guardsIntact() const {
        const auto *b = reinterpret_cast<const uint8_t *>(store_.get());
        for (std::size_t i = memSize_; i < guardEnd_; ++i)
            if (b[i] != kGuard) return false;
        return true;
    }

    ReaderSize size_;
    std::unique_ptr<uint64_t[]> store_;
    std::size_t guardEnd_ = 0;
    uint32_t memSize_ = 0;
    Bytes file_;
    ADPCM_WavReader *r_ = nullptr;
    ADPCM_WavInfo info_{};
    int32_t error_ = -1;
};

inline std::vector<int16_t> slice(const std::vector<int16_t> &v, uint64_t firstFrame, uint64_t frames, unsigned ch) {
    const uint64_t begin = std::min<uint64_t>(v.size(), firstFrame * ch);
    const uint64_t end = std::min<uint64_t>(v.size(), (firstFrame + frames) * ch);
    return {v.begin() + static_cast<std::ptrdiff_t>(begin), v.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace reader_testing
