// SPDX-License-Identifier: MIT
// adpcmdec._adpcmdec.WavReader: one libadpcmdec_wav reader over a WavInput.
// The Python layer (adpcmdec/__init__.py) builds info(), read() and open()
// on it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <adpcmdec_wav.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "bindings.h"
#include "errors.h"
#include "pcm_array.h"
#include "wav_input.h"

namespace py = pybind11;

namespace adpcmdec_py {
namespace {

constexpr uint64_t kUnknown = UINT64_MAX;
// Frames decoded per library call when the frame count is not known up
// front: the output grows by whole steps of this.
constexpr size_t kGrowFrames = size_t{1} << 16;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

py::object countOrNone(uint64_t v) { return v == kUnknown ? py::object(py::none()) : py::object(py::int_(v)); }

class WavReader {
public:
    explicit WavReader(py::handle src) : input_(makeWavInput(src)) {
        const uint32_t size = ADPCM_WavGetReaderSize();
        mem_.reset(std::aligned_alloc(16, (size + 15u) / 16u * 16u));
        if (!mem_) throw std::bad_alloc();
        int32_t error = ADPCM_WAV_OK;
        ADPCM_WavInfo info{};
        {
            py::gil_scoped_release unlocked;
            if (const BufferView *m = input_->memory()) {
                reader_ = ADPCM_WavOpenMemory(mem_.get(), m->data(), m->size(), &info, &error);
            } else {
                io_ = input_->io();
                reader_ = ADPCM_WavOpen(mem_.get(), &io_, &info, &error);
            }
        }
        sizeKnown_ = input_->sizeKnown();
        if (!reader_) {
            input_->raisePending();
            input_->close();
            raiseError(openMessage(error, info), error);
        }
    }

    ~WavReader() {
        // pybind11 destroys the object with the GIL held.
        if (input_) input_->close();
    }

    void close() {
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> serial(busy_);
            reader_ = nullptr;
        }
        if (input_) input_->close();
    }

    bool closed() const { return reader_ == nullptr; }

    py::dict info() {
        ADPCM_WavInfo i{};
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> serial(busy_);
            if (reader_) ADPCM_WavGetInfo(reader_, &i);
        }
        checkOpen();
        py::dict d;
        d["format_tag"] = i.formatTag;
        d["file_format_tag"] = i.fileFormatTag;
        d["channels"] = i.channels;
        d["sample_rate"] = i.sampleRate;
        d["block_align"] = i.blockAlign;
        d["frames_per_block"] = i.framesPerBlock;
        d["frames"] = countOrNone(i.frames);
        d["data_offset"] = i.dataOffset;
        d["data_bytes"] = countOrNone(i.dataBytes);
        d["warnings"] = i.warnings;
        d["container"] = i.container == ADPCM_WAV_CONTAINER_RF64 ? "rf64" : "riff";
        d["fact_frames"] = countOrNone(i.factFrames);
        return d;
    }

    uint64_t tell() {
        uint64_t at = kUnknown;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> serial(busy_);
            if (reader_) at = ADPCM_WavTellFrame(reader_);
        }
        checkOpen();
        return at;
    }

    void seek(uint64_t frame) {
        int32_t result = ADPCM_WAV_OK;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> serial(busy_);
            if (reader_) result = ADPCM_WavSeekFrame(reader_, frame);
        }
        checkOpen();
        input_->raisePending();
        if (result != ADPCM_WAV_OK) raiseError(ADPCM_WavErrorText(result), result);
    }

    // Up to `frames` frames from the current position (all that are left
    // when `frames` is negative), shaped (frames,) for mono unless twoD.
    py::array_t<int16_t> read(int64_t frames, bool twoD) {
        checkOpen();
        PcmBuffer out;
        size_t got = 0;
        int32_t error = ADPCM_WAV_OK;
        uint16_t channels = 0;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> serial(busy_);
            if (reader_) got = readLocked(frames, out, error, channels);
        }
        checkOpen();
        input_->raisePending();
        if (error != ADPCM_WAV_OK) raiseError(ADPCM_WavErrorText(error), error);
        return out.toArray(got, channels, twoD || channels > 1);
    }

private:
    size_t readLocked(int64_t frames, PcmBuffer &out, int32_t &error, uint16_t &channels) {
        ADPCM_WavInfo info{};
        ADPCM_WavGetInfo(reader_, &info);
        channels = info.channels;
        const uint64_t at = ADPCM_WavTellFrame(reader_);
        uint64_t want = frames < 0 ? kUnknown : static_cast<uint64_t>(frames);
        if (info.frames != kUnknown) want = std::min(want, info.frames > at ? info.frames - at : 0);
        // One exact allocation when the count is bounded by bytes really
        // there; otherwise (a pipe whose header claims any size) the output
        // grows with what is decoded.
        const bool sized = want != kUnknown && ((info.frames != kUnknown && sizeKnown_) || want <= kGrowFrames);
        size_t got = 0;
        if (sized) {
            if (want > SIZE_MAX / 2 / channels) throw std::bad_alloc();
            out.reserve(static_cast<size_t>(want) * channels);
            got = ADPCM_WavReadFrames(reader_, out.data(), static_cast<size_t>(want));
            if (got < want) error = shortReadError();
            return got;
        }
        // Length not known: decode in steps into a growing buffer.
        for (;;) {
            size_t step = kGrowFrames;
            if (want != kUnknown) step = static_cast<size_t>(std::min<uint64_t>(step, want - got));
            if (step == 0) break;
            out.reserve((got + std::max(step, got)) * channels);  // doubles, so growth stays linear
            const size_t n = ADPCM_WavReadFrames(reader_, out.data() + got * channels, step);
            got += n;
            if (n < step) {
                error = shortReadError();
                break;
            }
        }
        return got;
    }

    // Why a read gave fewer frames than asked for: none at the end of the
    // stream (whose length is known once it was reached), else the error the
    // reader gives for that read.
    int32_t shortReadError() {
        ADPCM_WavInfo info{};
        ADPCM_WavGetInfo(reader_, &info);
        if (info.frames != kUnknown && ADPCM_WavTellFrame(reader_) >= info.frames) return ADPCM_WAV_OK;
        const int32_t error = ADPCM_WavLastError(reader_);
        return error != ADPCM_WAV_OK ? error : ADPCM_WAV_ERR_READ;
    }

    void checkOpen() const {
        if (!reader_) throw py::value_error("I/O operation on a closed reader");
    }

    static std::string openMessage(int32_t error, const ADPCM_WavInfo &info) {
        std::string text = ADPCM_WavErrorText(error);
        if (error == ADPCM_WAV_ERR_FORMAT) {
            char tag[16];
            std::snprintf(tag, sizeof tag, " (0x%04x)", static_cast<unsigned>(info.formatTag));
            text = "unsupported format " + std::string(ADPCM_WavFormatName(info.formatTag)) + tag;
        }
        return text;
    }

    std::unique_ptr<WavInput> input_;
    std::unique_ptr<void, FreeDeleter> mem_;
    ADPCM_WavIO io_{};
    bool sizeKnown_ = false;
    // Read without the lock only to tell whether the reader is closed.
    std::atomic<ADPCM_WavReader *> reader_{nullptr};
    std::mutex busy_;
};

}  // namespace

void bindWavReader(py::module_ &m) {
    py::class_<WavReader>(m, "WavReader", "One WAVE reader; use adpcmdec.open().")
        .def(py::init<py::handle>(), py::arg("src"))
        .def("info", &WavReader::info)
        .def("tell", &WavReader::tell)
        .def("seek", &WavReader::seek, py::arg("frame"))
        .def("read", &WavReader::read, py::arg("frames"), py::arg("always_2d"))
        .def("close", &WavReader::close)
        .def_property_readonly("closed", &WavReader::closed);
    m.attr("ERR_SEEK_PAST_END") = ADPCM_WAV_ERR_SEEK_PAST_END;
    m.attr("WARN_CUT_SHORT") = ADPCM_WAV_WARN_CUT_SHORT;
    m.attr("WARN_FACT_IGNORED") = ADPCM_WAV_WARN_FACT_IGNORED;
    m.attr("WARN_SIZE_UNKNOWN") = ADPCM_WAV_WARN_SIZE_UNKNOWN;
    m.attr("WARN_PARTIAL_BLOCK") = ADPCM_WAV_WARN_PARTIAL_BLOCK;
    m.attr("WARN_FRAMES_PER_BLOCK") = ADPCM_WAV_WARN_FRAMES_PER_BLOCK;
}

}  // namespace adpcmdec_py
