// SPDX-License-Identifier: MIT
// adpcmdec.Decoder: the decoder itself, for block streams without a WAVE
// container. Input comes in chunks of any size; the few bytes of a header or
// data unit that a chunk cuts are kept and decoded with the next chunk
// (hosting/chunked_decoder.h).
#include <adpcmdec_vorn.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "bindings.h"
#include "buffer_view.h"
#include "errors.h"
#include "hosting/chunked_decoder.h"
#include "pcm_array.h"

namespace py = pybind11;

namespace adpcmdec_py {
namespace {

// Pads to at least four digits, so 0x11 gives "0x0011"; a full 32-bit value takes ten characters
// and the terminator, which fits in text.
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(v));
    return text;
}

// The descriptive fields and extra_ are set in the constructor and not changed afterwards, so
// their getters take no lock. stream_ changes with every decode and flush, so the methods that use
// it after construction hold busy_.
class RawDecoder {
public:
    RawDecoder(uint32_t formatTag, uint32_t channels, uint32_t sampleRate, uint32_t blockAlign, py::handle extra)
        : formatTag_(formatTag), channels_(channels), sampleRate_(sampleRate), blockAlign_(blockAlign) {
        if (formatTag != ADPCM_FORMAT_MSADPCM && formatTag != ADPCM_FORMAT_DVIADPCM)
            raiseError("format tag " + hex(formatTag) + " is neither Microsoft ADPCM (0x0002) nor IMA ADPCM (0x0011)");
        // These range checks come before the casts to uint16_t below, which would otherwise wrap:
        // a block_align of 65536 would become 0, and 65537 channels would become 1.
        if (channels != 1 && channels != 2) raiseError("channels must be 1 or 2, not " + std::to_string(channels));
        if (blockAlign == 0 || blockAlign > 0xFFFF)
            raiseError("block_align must be 1 to 65535, not " + std::to_string(blockAlign));
        BufferView extraView(extra);
        if (extraView.size() > 0xFFFF)
            raiseError("extra data holds at most 65535 bytes, not " + std::to_string(extraView.size()));
        // Copied because the view ends with the constructor, while the extra property reads these
        // bytes for as long as the object lives.
        extra_.assign(extraView.data(), extraView.data() + extraView.size());
        ADPCM_FormatInfo info{};
        info.formatTag = formatTag;
        info.channels = static_cast<uint16_t>(channels);
        info.sampleRate = sampleRate;
        info.blockAlign = static_cast<uint16_t>(blockAlign);
        // Fixed, since both accepted formats store 4-bit codes; the caller has no parameter for
        // it.
        info.bitsPerSample = 4;
        info.extraSize = static_cast<uint16_t>(extra_.size());
        info.extraData = extra_.empty() ? nullptr : extra_.data();
        if (!stream_.init(info)) raiseError("the decoder refused the stream description");
    }

    // The view keeps the chunk's memory in place while the GIL is released. An exception from the
    // inner block unwinds through the same scopes, so the GIL is held again before it reaches
    // Python.
    py::array_t<int16_t> decode(py::handle chunk) {
        BufferView in(chunk);
        PcmBuffer out;
        size_t frames = 0;
        {
            // Declared before the lock guard and so destroyed after it: the mutex is unlocked
            // before the GIL is taken back, and no thread waits for the GIL while holding busy_.
            py::gil_scoped_release unlocked;
            // Calls on one decoder are serialised; the lock is only ever
            // waited for without the GIL.
            std::lock_guard<std::mutex> serial(busy_);
            // The bound is asked for under the lock, so no other call can change the stream
            // between sizing and decoding. The extra sample keeps the request above zero, because
            // reserve(0) would leave data() null.
            out.reserve(stream_.outSamplesFor(in.size()) + 1);
            // decode() counts samples over all channels: 2048 stereo samples are 1024 frames.
            frames = stream_.decode(in.data(), in.size(), out.data()) / channels_;
        }
        // Outside the block because creating the array needs the GIL. A chunk that completes no
        // unit gives an empty array, of shape (0,) or (0, 2).
        return out.toArray(frames, channels_, channels_ > 1);
    }

    void flush() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> serial(busy_);
        stream_.flush();
    }

    // Not const, as it locks busy_; it waits for a decode running in another thread and reports
    // the count left after it.
    size_t pending() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> serial(busy_);
        return stream_.held();
    }

    uint32_t formatTag() const { return formatTag_; }
    uint32_t channels() const { return channels_; }
    uint32_t sampleRate() const { return sampleRate_; }
    uint32_t blockAlign() const { return blockAlign_; }
    py::bytes extra() const { return py::bytes(reinterpret_cast<const char *>(extra_.data()), extra_.size()); }

private:
    adpcmdec_hosting::ChunkedDecoder stream_;
    std::vector<uint8_t> extra_;
    std::mutex busy_;
    uint32_t formatTag_, channels_, sampleRate_, blockAlign_;
};

}  // namespace

// registerError must have run before a Decoder is constructed, since a refused description is
// raised through the type it creates.
void bindDecoder(py::module_ &m) {
    py::class_<RawDecoder>(m, "Decoder", R"doc(
Decoder(format_tag, channels, sample_rate, block_align, extra=b"")

Decodes a raw stream of ADPCM blocks (the contents of a WAVE data chunk) as
it arrives. ``format_tag`` is 2 (Microsoft ADPCM) or 0x11 (IMA ADPCM),
``channels`` 1 or 2, ``block_align`` the bytes per block and ``extra`` the
format chunk's bytes after cbSize (samples per block and, for Microsoft
ADPCM, the coefficient pairs). Raises adpcmdec.Error for a description the
decoder refuses.

Calls on one Decoder are serialised; different Decoders decode in parallel
(the GIL is released while decoding).
)doc")
        .def(py::init<uint32_t, uint32_t, uint32_t, uint32_t, py::handle>(), py::arg("format_tag"), py::arg("channels"),
             py::arg("sample_rate"), py::arg("block_align"), py::arg("extra") = py::bytes())
        .def("decode", &RawDecoder::decode, py::arg("chunk"), R"doc(
Decodes a chunk of any size (any bytes-like object) and returns the new
samples: int16, shape (frames,) for mono, (frames, 2) for stereo. Bytes that
end in the middle of a block header or data unit are kept and decoded first
with the next chunk, so any division of a stream gives the same samples.
)doc")
        .def("flush", &RawDecoder::flush, R"doc(
Prepares for input from a new position, the start of a block (after a seek):
drops the kept bytes, which are an incomplete unit and would yield no
samples, and reads the next byte as a block header.
)doc")
        .def_property_readonly("pending", &RawDecoder::pending,
                               "Bytes kept from the last chunk, waiting for the rest of their unit.")
        .def_property_readonly("format_tag", &RawDecoder::formatTag)
        .def_property_readonly("channels", &RawDecoder::channels)
        .def_property_readonly("sample_rate", &RawDecoder::sampleRate)
        .def_property_readonly("block_align", &RawDecoder::blockAlign)
        .def_property_readonly("extra", &RawDecoder::extra)
        .def("__repr__", [](const RawDecoder &d) {
            // Reads only fields fixed at construction, so printing a Decoder does not wait for a
            // running decode. The extra data is left out.
            return "adpcmdec.Decoder(format_tag=" + hex(d.formatTag()) + ", channels=" + std::to_string(d.channels()) +
                   ", sample_rate=" + std::to_string(d.sampleRate()) +
                   ", block_align=" + std::to_string(d.blockAlign()) + ")";
        });
}

}  // namespace adpcmdec_py
