// SPDX-License-Identifier: MIT
// adpcmdec._adpcmdec.WavReader: one libadpcmdec_wav reader over a WavInput.
// The Python layer (adpcmdec/__init__.py) builds info(), read(), blocks()
// and open() on it.
//
// Reads run without the GIL in requests of kRequestFrames, as a C host's
// loop would, looking for signals between requests. A read that stops on an
// exception (Ctrl+C, an error of the input) returns nothing, so the frames
// it decoded are held over and come first with the next read: the position
// always equals the frames handed out. The same held-over frames let input
// that cannot seek find its real end and keep the frames before it.
#include <adpcmdec_wav.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "bindings.h"
#include "errors.h"
#include "interrupts.h"
#include "pcm_array.h"
#include "sample_types.h"
#include "wav_input.h"
#include "wavreader/lane_group.h"

namespace py = pybind11;

namespace adpcmdec_py {
namespace {

constexpr uint64_t kUnknown = UINT64_MAX;
// Frames per library call, as a C host's loop asks: few enough that a
// request's samples stay in the processor's nearest caches (for the
// conversion to other sample types) and the pauses between signal checks
// short.
constexpr size_t kRequestFrames = 4096;
// When the frame count is not known up front the output grows, by at least
// this many frames at a time.
constexpr size_t kGrowFrames = size_t{1} << 16;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Calls f with a value of the type that a SampleKind names.
template <class F>
auto withSampleType(int kind, F &&f) {
    switch (static_cast<SampleKind>(kind)) {
        case SampleKind::Int16:
            return f(int16_t{});
        case SampleKind::Int32:
            return f(int32_t{});
        case SampleKind::Float32:
            return f(float{});
        case SampleKind::Float64:
            return f(double{});
    }
    throw py::value_error("unknown sample kind " + std::to_string(kind));
}

py::object countOrNone(uint64_t v) { return v == kUnknown ? py::object(py::none()) : py::object(py::int_(v)); }

class WavReader {
public:
    explicit WavReader(py::handle src) : input_(makeWavInput(src)) {
        const uint32_t size = ADPCM_WavGetReaderSize();
        mem_.reset(std::aligned_alloc(16, (size + 15u) / 16u * 16u));
        if (!mem_) throw std::bad_alloc();
        int32_t error = ADPCM_WAV_OK;
        ADPCM_WavInfo info{};
        InterruptCheck check;
        {
            py::gil_scoped_release unlocked;
            if (const BufferView *m = input_->memory()) {
                reader_ = ADPCM_WavOpenMemory(mem_.get(), m->data(), m->size(), &info, &error);
            } else {
                io_ = input_->io();
                input_->watch(&check);
                reader_ = ADPCM_WavOpen(mem_.get(), &io_, &info, &error);
                input_->watch(nullptr);
            }
        }
        sizeKnown_ = input_->sizeKnown();
        if (!reader_) {
            input_->close();
            check.raiseIfInterrupted();
            input_->raisePending();
            raiseError(openMessage(error, info), error);
        }
        channels_ = info.channels;
        framesPerBlock_ = info.framesPerBlock;
        // Calls of whole lane groups of blocks from a block boundary, as many
        // as the reader's window takes in at once, let the reader decode
        // straight into the output instead of through its stage.
        directFrames_ =
            static_cast<size_t>(adpcmdec_wav::directRequestFrames(channels_, info.blockAlign, framesPerBlock_));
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
            std::vector<int16_t>().swap(held_);
            heldAt_ = 0;
        }
        if (input_) input_->close();
    }

    bool closed() const { return reader_ == nullptr; }
    bool seekable() const { return input_->seekable(); }

    py::dict info() {
        ADPCM_WavInfo i{};
        bool final = false;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> serial(busy_);
            if (reader_) ADPCM_WavGetInfo(reader_, &i);
            final = sizeKnown_ || endSeen_;
        }
        checkOpen();
        py::dict d;
        d["format_tag"] = i.formatTag;
        d["file_format_tag"] = i.fileFormatTag;
        d["channels"] = i.channels;
        d["sample_rate"] = i.sampleRate;
        d["block_align"] = i.blockAlign;
        d["frames_per_block"] = i.framesPerBlock;
        // Exact, or None: before the end of input without a known size the
        // reader's count is what the header claims.
        d["frames"] = final ? countOrNone(i.frames) : py::object(py::none());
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
            if (reader_) at = ADPCM_WavTellFrame(reader_) - heldFrames();
        }
        checkOpen();
        return at;
    }

    void seek(uint64_t frame) {
        checkOpen();
        InterruptCheck check;
        int32_t result = ADPCM_WAV_OK;
        whileWatched(check, [&] { result = seekLocked(frame); });
        checkOpen();
        check.raiseIfInterrupted();
        input_->raisePending();
        if (result != ADPCM_WAV_OK) raiseError(ADPCM_WavErrorText(result), result);
    }

    // Up to `frames` frames (all that are left when negative) from the
    // current position, as a new array of the kind's type, shaped (frames,)
    // unless twoD.
    py::array read(int64_t frames, int kind, bool twoD) {
        return withSampleType(kind, [&](auto sample) { return readNew<decltype(sample)>(frames, twoD); });
    }

    // Up to `frames` frames into `out`, a C-contiguous writable array of the
    // kind's type with room for them; returns the frames read.
    size_t readInto(const py::buffer &out, int kind, size_t frames) {
        return withSampleType(kind, [&](auto sample) { return readIntoTyped<decltype(sample)>(out, frames); });
    }

    // Decodes the rest of the input into the held-over frames, keeping the
    // last `keep` (all when negative), so that the frame count is known:
    // positions from the end of input that cannot seek.
    void loadRest(int64_t keep) {
        checkOpen();
        InterruptCheck check;
        int32_t error = ADPCM_WAV_OK;
        whileWatched(check, [&] { error = loadRestLocked(keep < 0 ? kUnknown : static_cast<uint64_t>(keep), check); });
        raiseFailure(check, error);
    }

private:
    // Runs `f` without the GIL and with the reader's lock, the input looking
    // for signals through `check` meanwhile; does nothing once the reader is
    // closed.
    template <class F>
    void whileWatched(InterruptCheck &check, F &&f) {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> serial(busy_);
        if (!reader_) return;
        struct Unwatch {
            WavInput &input;
            ~Unwatch() { input.watch(nullptr); }
        } unwatch{*input_};
        input_->watch(&check);
        f();
    }

    // Frames for the next library call, the library being at frame `at`.
    size_t requestAt(uint64_t at) const {
        if (directFrames_ == 0 || framesPerBlock_ == 0) return kRequestFrames;
        const auto into = static_cast<size_t>(at % framesPerBlock_);
        return into ? framesPerBlock_ - into : directFrames_;
    }

    size_t heldFrames() const { return channels_ ? (held_.size() - heldAt_) / channels_ : 0; }

    void dropHeld(size_t frames) {
        heldAt_ += frames * channels_;
        if (heldAt_ >= held_.size()) {
            held_.clear();
            heldAt_ = 0;
        }
    }

    // Puts frames that a failed read decoded back in front of those held.
    template <class T>
    void holdBack(const T *data, size_t frames) {
        if (frames == 0) return;
        std::vector<int16_t> back(frames * channels_);
        toPcm(data, back.data(), back.size());
        back.insert(back.end(), held_.begin() + static_cast<std::ptrdiff_t>(heldAt_), held_.end());
        held_.swap(back);
        heldAt_ = 0;
    }

    int32_t seekLocked(uint64_t target) {
        const uint64_t at = ADPCM_WavTellFrame(reader_);
        const uint64_t held = heldFrames();
        if (held > 0 && target >= at - held && target <= at) {
            dropHeld(static_cast<size_t>(target - (at - held)));
            return ADPCM_WAV_OK;
        }
        const int32_t result = ADPCM_WavSeekFrame(reader_, target);
        // A failed seek keeps the position, unless the input could not go
        // back to it.
        if (result == ADPCM_WAV_OK || ADPCM_WavTellFrame(reader_) != at) {
            held_.clear();
            heldAt_ = 0;
        }
        return result;
    }

    // Why a library read gave fewer frames than asked for: the end (which
    // makes the counts final), or the error it reports.
    int32_t shortReadError() {
        const int32_t error = ADPCM_WavLastError(reader_);
        if (error == ADPCM_WAV_OK) endSeen_ = true;
        return error;
    }

    // Reads up to `want` frames to `out` (room for them): held-over frames
    // first, then the library's in requests of kRequestFrames. Stops early
    // at the end, on an error (`error`) or when `check` sees a signal.
    template <class T>
    size_t fillLocked(T *out, size_t want, InterruptCheck &check, int32_t &error) {
        size_t got = std::min(want, heldFrames());
        fromPcm(held_.data() + heldAt_, out, got * channels_);
        dropHeld(got);
        while (got < want && !check.poll()) {
            const size_t n = std::min(want - got, requestAt(ADPCM_WavTellFrame(reader_)));
            const size_t r = readLibrary(out + got * channels_, n);
            got += r;
            if (r < n) {
                error = shortReadError();
                break;
            }
        }
        if (!endSeen_ && got > 0) {
            // The reader stops at the count it gives (the claim, before the
            // end is seen), which input cut short falls below: reaching it
            // is reaching the end.
            ADPCM_WavInfo info{};
            ADPCM_WavGetInfo(reader_, &info);
            endSeen_ = info.frames != kUnknown && ADPCM_WavTellFrame(reader_) >= info.frames;
        }
        return got;
    }

    // One library read of up to `frames` (at most a request) to `out`. The
    // reader reads int16 and float32 (with sample_types.h's scaling);
    // float64 is its float32 widened and int32 its int16 shifted, each from
    // a stage of one request while it is in the cache.
    template <class T>
    size_t readLibrary(T *out, size_t frames) {
        if constexpr (std::is_same_v<T, int16_t>) {
            return ADPCM_WavReadFrames(reader_, out, frames);
        } else if constexpr (std::is_same_v<T, float>) {
            return ADPCM_WavReadFramesF32(reader_, out, frames);
        } else if constexpr (std::is_same_v<T, double>) {
            float *stage = staged(stageF32_);
            const size_t r = ADPCM_WavReadFramesF32(reader_, stage, frames);
            for (size_t i = 0; i < r * channels_; ++i) out[i] = stage[i];
            return r;
        } else {
            int16_t *stage = staged(stage16_);
            const size_t r = ADPCM_WavReadFrames(reader_, stage, frames);
            fromPcm(stage, out, r * channels_);
            return r;
        }
    }

    template <class S>
    S *staged(std::vector<S> &stage) {
        if (stage.empty()) stage.resize(std::max(kRequestFrames, directFrames_) * channels_);
        return stage.data();
    }

    // How many frames are left: exact when the counts are final, else a
    // bound (the header's claim, which input cut short does not reach) or
    // unknown.
    uint64_t framesLeft(bool &exact) {
        ADPCM_WavInfo info{};
        ADPCM_WavGetInfo(reader_, &info);
        exact = sizeKnown_ || endSeen_;
        if (info.frames == kUnknown) return kUnknown;
        const uint64_t at = ADPCM_WavTellFrame(reader_);
        return (info.frames > at ? info.frames - at : 0) + heldFrames();
    }

    template <class T>
    size_t readNewLocked(int64_t frames, SampleBuffer<T> &out, InterruptCheck &check, int32_t &error) {
        bool exact = false;
        uint64_t want = frames < 0 ? kUnknown : static_cast<uint64_t>(frames);
        want = std::min(want, framesLeft(exact));
        // One exact allocation when the count is bounded by frames really
        // there; otherwise (a pipe whose header claims any size) the output
        // grows with what is decoded.
        if (want != kUnknown && (exact || want <= kGrowFrames)) {
            if (want > SIZE_MAX / sizeof(T) / channels_) throw std::bad_alloc();
            out.reserve(std::max<size_t>(static_cast<size_t>(want) * channels_, 1));
            return fillLocked(out.data(), static_cast<size_t>(want), check, error);
        }
        size_t got = 0;
        for (;;) {
            size_t step = std::max(kGrowFrames, got);  // doubles, so growth stays linear
            if (want != kUnknown) step = static_cast<size_t>(std::min<uint64_t>(step, want - got));
            if (step == 0) break;
            try {
                out.reserve((got + step) * channels_);
            } catch (const std::bad_alloc &) {
                holdBack(out.data(), got);
                throw;
            }
            const size_t n = fillLocked(out.data() + got * channels_, step, check, error);
            got += n;
            if (n < step) break;
        }
        return got;
    }

    template <class T>
    py::array readNew(int64_t frames, bool twoD) {
        checkOpen();
        InterruptCheck check;
        SampleBuffer<T> out;
        size_t got = 0;
        int32_t error = ADPCM_WAV_OK;
        whileWatched(check, [&] {
            got = readNewLocked(frames, out, check, error);
            if (error != ADPCM_WAV_OK || check.interrupted()) holdBack(out.data(), got);
        });
        raiseFailure(check, error);
        return out.toArray(got, channels_, twoD || channels_ > 1);
    }

    template <class T>
    size_t readIntoTyped(const py::buffer &target, size_t frames) {
        checkOpen();
        const py::buffer_info view = target.request(true);
        if (view.itemsize != static_cast<py::ssize_t>(sizeof(T)))
            throw py::value_error("out has items of " + std::to_string(view.itemsize) + " bytes, not " +
                                  std::to_string(sizeof(T)));
        py::ssize_t expected = view.itemsize;
        for (py::ssize_t d = view.ndim - 1; d >= 0; --d) {
            if (view.strides[static_cast<size_t>(d)] != expected) throw py::value_error("out must be C-contiguous");
            expected *= view.shape[static_cast<size_t>(d)];
        }
        if (static_cast<size_t>(view.size) / channels_ < frames)
            throw py::value_error("out has room for fewer frames than asked for");
        auto *out = static_cast<T *>(view.ptr);
        InterruptCheck check;
        size_t got = 0;
        int32_t error = ADPCM_WAV_OK;
        whileWatched(check, [&] {
            got = fillLocked(out, frames, check, error);
            if (error != ADPCM_WAV_OK || check.interrupted()) holdBack(out, got);
        });
        raiseFailure(check, error);
        return got;
    }

    int32_t loadRestLocked(uint64_t keep, InterruptCheck &check) {
        for (;;) {
            if (check.poll()) return ADPCM_WAV_OK;
            const size_t had = held_.size();
            held_.resize(had + kRequestFrames * channels_);
            const size_t r = ADPCM_WavReadFrames(reader_, held_.data() + had, kRequestFrames);
            held_.resize(had + r * channels_);
            if (keep != kUnknown && heldFrames() > keep) {
                dropHeld(static_cast<size_t>(heldFrames() - keep));
                // Moves the kept frames to the front now and then, so the
                // memory stays near what is kept.
                if (heldAt_ > held_.size() / 2 && heldAt_ > kGrowFrames) {
                    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(heldAt_));
                    heldAt_ = 0;
                }
            }
            if (r < kRequestFrames) return shortReadError();
        }
    }

    // With the GIL, after a call: raises what stopped it (a signal handler's
    // exception, the input's own, or the library's error).
    void raiseFailure(InterruptCheck &check, int32_t error) {
        checkOpen();
        check.raiseIfInterrupted();
        input_->raisePending();
        if (error != ADPCM_WAV_OK) raiseError(ADPCM_WavErrorText(error), error);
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
    // A read found the end: the counts are final.
    bool endSeen_ = false;
    uint16_t channels_ = 0;
    uint32_t framesPerBlock_ = 0;
    // Frames of the calls made at block boundaries (0: kRequestFrames).
    size_t directFrames_ = 0;
    // Frames decoded but not handed out, from heldAt_ (a sample index) on;
    // they come before the library's position.
    std::vector<int16_t> held_;
    size_t heldAt_ = 0;
    // One request's samples, for reads of int32 and float64.
    std::vector<int16_t> stage16_;
    std::vector<float> stageF32_;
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
        .def("seekable", &WavReader::seekable)
        .def("read", &WavReader::read, py::arg("frames"), py::arg("kind"), py::arg("two_d"))
        .def("readinto", &WavReader::readInto, py::arg("out"), py::arg("kind"), py::arg("frames"))
        .def("load_rest", &WavReader::loadRest, py::arg("keep"))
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
