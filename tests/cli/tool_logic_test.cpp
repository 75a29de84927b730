// SPDX-License-Identifier: MIT
// The pure logic of adpcmdec: times, ranges, the command line, WAVE headers
// it writes, JSON and batch paths. (Reading WAVE files is libadpcmdec_wav's,
// tested in tests/wavreader.)
#include <gtest/gtest.h>

#include <cstdio>

#include "batch_runner.h"
#include "json_writer.h"
#include "options.h"
#include "range_plan.h"
#include "time_arg.h"
#include "wav_bytes.h"
#include "wav_writer.h"

using namespace adpcmdec_tool;
using namespace tool_testing;

namespace {

// Calls the tool's parsing, planning and formatting functions directly and compares their results
// with values written out here. The tests share no state, so they can run in any order. Where many
// inputs go through one function, they stand in a table, and a loop prints the row's input when a
// check fails. Rows that must fail carry filler values that are not compared. Header bytes are
// read back with the helpers of wav_bytes.h, not with code of the writer under test.
struct TimeCase {
    const char *text;
    uint32_t rate;
    // True for a time that parses and has no leading sign; a signed one counts as false here even
    // where the parser accepts it.
    bool ok;
    uint64_t frames;
};

// A plain number is multiplied by the rate: 1:00:00.25 is 3600.25 s, times 8000 gives 28802000.
// With the suffix s the number is already a sample count and the rate plays no part. The long
// fractions hold more digits than a double can, so arithmetic in floating point could round
// 0.4999... up to a whole sample.
TEST(TimeArg, SoxSyntaxInSamplesPerChannel) {
    const TimeCase cases[] = {
        {"0", 8000, true, 0},
        {"2", 8000, true, 16000},
        {"1.5", 44100, true, 66150},
        {"0.0001", 8000, true, 1},     // 0.8 rounds up
        {"0.00006", 8000, true, 0},    // 0.48 rounds down
        {"0.0000625", 8000, true, 1},  // exactly half a sample rounds up
        {"1:30", 1000, true, 90000},
        {"1:00:00.25", 8000, true, 28802000},
        {"0:0:1", 10, true, 10},
        {"90", 1000, true, 90000},  // seconds above 59 are fine
        {".5", 8000, true, 4000},
        {"123s", 8000, true, 123},
        {"0s", 8000, true, 0},
        {"18446744073709551615s", 8000, true, 18446744073709551615ull},
        {"1.0000000004", 1000000000, true, 1000000000},
        // Every digit counts: 63402.5000045 samples, 0.5 and just below it.
        {"0.7188492064", 88200, true, 63403},
        {"0.0000000005", 1000000000, true, 1},
        {"0.000000000499999999999999999999", 1000000000, true, 0},
        {"1.99999999999999999999999", 4294967295u, true, 8589934590ull},
        {"", 8000, false, 0},
        {"s", 8000, false, 0},
        {"1.5s", 8000, false, 0},
        {"-1", 8000, false, 0},
        {"1:2:3:4", 8000, false, 0},
        {"1:", 8000, false, 0},
        {"1.", 8000, false, 0},
        {"abc", 8000, false, 0},
        {"18446744073709551616s", 8000, false, 0},
        {"99999999999999999999", 8000, false, 0},
        {"5124095576030431:00:00", 8000, false, 0},  // hours overflow
    };
    for (const TimeCase &c : cases) {
        TimeValue v;
        // The anchor is part of the condition because "-1" is a valid position from the end, so
        // the error code alone would not make that row false.
        const bool ok = parseTime(c.text, c.rate, v) == TimeError::None && v.anchor == TimeAnchor::Relative;
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v.frames, c.frames) << c.text;
    }
}

// The sign goes into the anchor and the frames stay a plain distance: "-5" at 8000 gives FromEnd
// and 40000. Only one sign is taken, so "--5" is not a time.
TEST(TimeArg, PositionsFromTheEndAndAbsoluteAndTooLarge) {
    struct Case {
        const char *text;
        TimeError error;
        TimeAnchor anchor;
        uint64_t frames;
    };
    // Bad syntax wins over size: digits too large for 64 bits followed by x are NotATime, so the
    // parser must look at the whole text before it reports TooLarge. 2305843009213693952 is 2^61,
    // and 2^61 * 8000 wraps to exactly 0 in 64 bits, so a check made on the product afterwards
    // would see a harmless value.
    const Case cases[] = {
        {"-5", TimeError::None, TimeAnchor::FromEnd, 40000},
        {"=1:00", TimeError::None, TimeAnchor::Absolute, 480000},
        {"-10s", TimeError::None, TimeAnchor::FromEnd, 10},
        {"--5", TimeError::NotATime, TimeAnchor::Relative, 0},
        {"=", TimeError::NotATime, TimeAnchor::Relative, 0},
        {"18446744073709551616s", TimeError::TooLarge, TimeAnchor::Relative, 0},
        {"99999999999999999999", TimeError::TooLarge, TimeAnchor::Relative, 0},
        {"-99999999999999999999.5", TimeError::TooLarge, TimeAnchor::Relative, 0},
        {"5124095576030431:00:00", TimeError::TooLarge, TimeAnchor::Relative, 0},
        {"2305843009213693952", TimeError::TooLarge, TimeAnchor::Relative, 0},  // seconds fit, samples do not
        {"1x", TimeError::NotATime, TimeAnchor::Relative, 0},
        {"99999999999999999999x", TimeError::NotATime, TimeAnchor::Relative, 0},
    };
    for (const Case &c : cases) {
        TimeValue v;
        EXPECT_EQ(parseTime(c.text, 8000, v), c.error) << c.text;
        // A failed parse promises only its error code; the anchor and frames in such rows are
        // fillers.
        if (c.error != TimeError::None) continue;
        EXPECT_EQ(v.anchor, c.anchor) << c.text;
        EXPECT_EQ(v.frames, c.frames) << c.text;
    }
}

TEST(RangePlan, StartAndDurationBecomeSamples) {
    struct Case {
        // Null means the option was not given, which is different from a given zero.
        const char *start, *duration;
        // Samples per channel in the whole stream, or empty while its length is unknown.
        std::optional<uint64_t> total;
        bool ok;
        uint64_t first;
        // Empty when no count can be fixed yet: either decoding runs to the end, or the stop
        // depends on an end that is still unknown.
        std::optional<uint64_t> count;
        // Of a stream whose end is not known yet: what stays relative to it.
        std::optional<uint64_t> startBeforeEnd = std::nullopt, stopBeforeEnd = std::nullopt, end = std::nullopt;
    };
    const std::optional<uint64_t> none;
    // A plain duration is a length, "=" a stop position and "-" a stop before the end. With 1000
    // samples, "10s" and "-100s" stop at 900 and leave 890. A start before the beginning is moved
    // to 0, and a stop from the end that falls before the start gives 0 samples, but an absolute
    // stop before the start is an error. Start plus length must fit 64 bits: 0 plus the maximum
    // passes, 1 plus it does not.
    const Case cases[] = {
        {nullptr, nullptr, 1000, true, 0, none},
        {"10s", "20s", 1000, true, 10, 20},
        {"-100s", nullptr, 1000, true, 900, none},
        {"-2000s", nullptr, 1000, true, 0, none},
        {"10s", "=30s", none, true, 10, 20},
        {"10s", "-100s", 1000, true, 10, 890},
        {"950s", "-100s", 1000, true, 950, 0},
        {"-100s", "=950s", 1000, true, 900, 50},
        {"-1s", nullptr, none, true, 0, none, 1},
        {nullptr, "-1s", none, true, 0, none, none, 1},
        {"10s", "-1s", none, true, 10, none, none, 1},
        {"-5s", "3s", none, true, 0, 3, 5},
        {"-5s", "=30s", none, true, 0, none, 5, none, 30},
        {"-5s", "-2s", none, true, 0, none, 5, 2},
        {"30s", "=10s", 1000, false, 0, none},
        {"1s", "18446744073709551615s", 1000, false, 0, none},
        {"0s", "18446744073709551615s", 1000, true, 0, 18446744073709551615ull},
        {"18446744073709551615s", nullptr, 1000, false, 0, none},  // its block's offset overflows
    };
    for (const Case &c : cases) {
        RangeArgs args;
        if (c.start) args.start = c.start;
        if (c.duration) args.duration = c.duration;
        DecodeRange range;
        std::string error;
        SCOPED_TRACE(std::string(c.start ? c.start : "-") + " " + (c.duration ? c.duration : "-"));
        // 16-byte stereo IMA ADPCM blocks of 9 samples: a start's byte
        // offset can overflow where the start itself does not.
        ASSERT_EQ(resolveRange(args, 8000, c.total, 9, 16, range, error), c.ok) << error;
        // A rejected range must come with a message; the contents of the range are not checked
        // then.
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(range.startFrame, c.first);
        EXPECT_EQ(range.frameCount, c.count);
        // These fields are compared in every accepted row, so a known length must also leave them
        // empty.
        EXPECT_EQ(range.startBeforeEnd, c.startBeforeEnd);
        EXPECT_EQ(range.stopBeforeEnd, c.stopBeforeEnd);
        EXPECT_EQ(range.endFrame, c.end);
    }
}

TEST(WaveHeaders, PlainReservedAndRf64) {
    // The plain header is the classic 44 bytes.
    const std::vector<unsigned char> plain = pcmWaveHeader(PcmHeaderKind::Plain, 2, 44100, 1000);
    // The last argument counts data bytes, not samples: 1000 is E8 03 at the end, and the RIFF
    // size is 44 - 8 + 1000 = 1036, or 0C 04. The byte rate is 44100 * 4 = 176400, or 10 B1 02 00.
    const Bytes expect = {'R',  'I', 'F', 'F', 0x0C, 0x04, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                          ' ',  16,  0,   0,   0,    1,    0,   2,   0,   0x44, 0xAC, 0,    0,   0x10, 0xB1,
                          0x02, 0,   4,   0,   16,   0,    'd', 'a', 't', 'a',  0xE8, 0x03, 0,   0};
    EXPECT_EQ(Bytes(plain.begin(), plain.end()), expect);
    // With no length known, both size fields hold the largest 32-bit value, which riffChunks in
    // wav_bytes.h also reads as running to the end of the file.
    const std::vector<unsigned char> streaming = pcmWaveHeader(PcmHeaderKind::Plain, 1, 8000, std::nullopt);
    EXPECT_EQ(getLe32(&streaming[4]), 0xFFFFFFFFu);
    EXPECT_EQ(getLe32(&streaming[40]), 0xFFFFFFFFu);

    // The extra 36 bytes are a JUNK chunk of 8 header and 28 body bytes. It pushes fmt from offset
    // 12 to 48 and the data size from 40 to 76.
    const std::vector<unsigned char> reserved = pcmWaveHeader(PcmHeaderKind::Reserved, 2, 8000, 1000);
    ASSERT_EQ(reserved.size(), 80u);
    EXPECT_EQ(std::string(reserved.begin() + 12, reserved.begin() + 16), "JUNK");
    // 80 - 8 + 1000: the JUNK chunk counts towards the RIFF size.
    EXPECT_EQ(getLe32(&reserved[4]), 1072u);
    EXPECT_EQ(getLe32(&reserved[76]), 1000u);
    const std::vector<unsigned char> rf64 = pcmWaveHeader(PcmHeaderKind::Rf64, 2, 8000, 6000000000ull);
    // The same length as the reserved form, so one header can replace the other without moving the
    // samples behind it.
    ASSERT_EQ(rf64.size(), 80u);
    EXPECT_EQ(std::string(rf64.begin(), rf64.begin() + 4), "RF64");
    EXPECT_EQ(std::string(rf64.begin() + 12, rf64.begin() + 16), "ds64");
    // The ds64 body starts at 20 with the 64-bit RIFF size, so the data size fills 28 to 35.
    // 6000000000 is 1 * 2^32 + 1705032704, hence a high word of 1.
    EXPECT_EQ(getLe32(&rf64[32]), 1u);  // high word of the 64-bit data size
    // The fmt chunk sits at the same place in both 80-byte forms.
    EXPECT_EQ(Bytes(rf64.begin() + 48, rf64.begin() + 76), Bytes(reserved.begin() + 48, reserved.begin() + 76));

    // A known size decides by the limit, which itself still counts as plain. With no size, the
    // flag chooses between Reserved and Plain.
    EXPECT_EQ(firstHeaderKind(1000, false, kPlainWaveDataLimit), PcmHeaderKind::Plain);
    EXPECT_EQ(firstHeaderKind(kPlainWaveDataLimit, true, kPlainWaveDataLimit), PcmHeaderKind::Plain);
    EXPECT_EQ(firstHeaderKind(kPlainWaveDataLimit + 1, false, kPlainWaveDataLimit), PcmHeaderKind::Rf64);
    EXPECT_EQ(firstHeaderKind(std::nullopt, true, kPlainWaveDataLimit), PcmHeaderKind::Reserved);
    EXPECT_EQ(firstHeaderKind(std::nullopt, false, kPlainWaveDataLimit), PcmHeaderKind::Plain);
    // The reserved header is 36 bytes longer than the plain one, so the data may be 36 bytes
    // shorter before the file needs RF64. One byte more, at the limit less 35, switches the kind.
    EXPECT_EQ(finalHeaderKind(PcmHeaderKind::Reserved, kPlainWaveDataLimit - 36, kPlainWaveDataLimit),
              PcmHeaderKind::Reserved);
    EXPECT_EQ(finalHeaderKind(PcmHeaderKind::Reserved, kPlainWaveDataLimit - 35, kPlainWaveDataLimit),
              PcmHeaderKind::Rf64);
}

TEST(Json, StringsAreEscapedAndKeptUtf8) {
    EXPECT_EQ(jsonString("plain"), "\"plain\"");
    EXPECT_EQ(jsonString("a\"b\\c\nd\te\r\x01\x1f\x7f"), "\"a\\\"b\\\\c\\nd\\te\\r\\u0001\\u001f\\u007f\"");
    EXPECT_EQ(jsonString("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"), "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\"");
    // Stray, cut, overlong and surrogate sequences are not UTF-8.
    EXPECT_EQ(jsonString("\xff|\xc3|\xc0\xaf|\xed\xa0\x80"),
              "\"\\ufffd|\\ufffd|\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd\"");
    JsonObject o;
    // The largest 64-bit value must keep all its digits. The literal "x" converts to bool more
    // readily than to std::string, so this also checks that it comes out as a string.
    o.add("n", uint64_t{18446744073709551615ull}).add("b", false).addNull("z").add("s", "x");
    EXPECT_EQ(o.text(), "{\"n\":18446744073709551615,\"b\":false,\"z\":null,\"s\":\"x\"}");
}

// Only the last extension goes, so x.y.wav keeps its x.y, and a leading dot does not start an
// extension. A folder already ending in a slash gets no second one.
TEST(BatchOutputPath, DropsFolderAndExtension) {
    EXPECT_EQ(batchOutputPath("out", "a/b/song.wav", false), "out/song.wav");
    EXPECT_EQ(batchOutputPath("out/", "song.adpcm", true), "out/song.raw");
    EXPECT_EQ(batchOutputPath("/", "x.y.wav", false), "/x.y.wav");
    EXPECT_EQ(batchOutputPath("o", ".hidden", false), "o/.hidden.wav");
    EXPECT_EQ(batchOutputPath("o", "noext", false), "o/noext.wav");
}

TEST(Options, FormsThatParse) {
    // One object serves all the calls, so parseOptions must reset it: a value left over from an
    // earlier command line would make later checks fail.
    Options o;
    std::string err;
    ASSERT_TRUE(parseOptions({"in.wav", "out.wav"}, o, err));
    EXPECT_EQ(o.action, Action::Decode);
    EXPECT_EQ(o.inPath, "in.wav");
    EXPECT_EQ(o.outPath, "out.wav");
    EXPECT_FALSE(o.raw);

    // A lone "-" is an operand, not an option, and a long option takes its value after "=" or as
    // the next argument.
    ASSERT_TRUE(parseOptions({"--raw", "--start", "1.5", "--duration=100s", "-", "-"}, o, err));
    EXPECT_TRUE(o.raw);
    EXPECT_EQ(o.start, "1.5");
    EXPECT_EQ(o.duration, "100s");
    EXPECT_EQ(o.inPath, "-");
    EXPECT_EQ(o.outPath, "-");

    ASSERT_TRUE(parseOptions({"--info", "x.wav"}, o, err));
    EXPECT_EQ(o.action, Action::Info);
    EXPECT_EQ(o.inPath, "x.wav");

    ASSERT_TRUE(parseOptions({"--", "-odd.wav", "out.wav"}, o, err));
    EXPECT_EQ(o.inPath, "-odd.wav");

    ASSERT_TRUE(parseOptions({"-d", "out", "-j4", "-q", "a.wav", "b.wav"}, o, err)) << err;
    EXPECT_EQ(o.outputDir, "out");
    EXPECT_EQ(o.jobs, 4u);
    EXPECT_EQ(o.verbosity, Verbosity::Quiet);
    // With an output folder every operand is an input; without one, the last of two is the output
    // path.
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.wav", "b.wav"}));
    ASSERT_TRUE(parseOptions({"--output-dir=out", "--jobs", "12", "-v", "a.wav"}, o, err)) << err;
    EXPECT_EQ(o.outputDir, "out");
    EXPECT_EQ(o.jobs, 12u);
    EXPECT_EQ(o.verbosity, Verbosity::Verbose);
    ASSERT_TRUE(parseOptions({"-dout", "a.wav"}, o, err)) << err;
    EXPECT_EQ(o.outputDir, "out");
    ASSERT_TRUE(parseOptions({"--info", "--json", "a.wav", "b.wav"}, o, err)) << err;
    EXPECT_EQ(o.action, Action::Info);
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.inputs.size(), 2u);
    // The argument after an option that needs a value is taken as it stands, even if it begins
    // with a dash.
    ASSERT_TRUE(parseOptions({"--start", "-5", "--duration", "=1:00", "a", "b"}, o, err)) << err;
    EXPECT_EQ(o.start, "-5");
    EXPECT_EQ(o.duration, "=1:00");

    // GNU forms: combined short options, a value glued to its option or to
    // a run of them, unambiguous prefixes of long options.
    ASSERT_TRUE(parseOptions({"-qv", "a", "b"}, o, err)) << err;
    // Of two options that set the verbosity, the later one wins.
    EXPECT_EQ(o.verbosity, Verbosity::Verbose);
    // In a run, the first letter that takes a value claims the rest: -nrj8 is n, r and j with 8,
    // and -qdout is q and d with out.
    ASSERT_TRUE(parseOptions({"-nrj8", "-qdout", "a"}, o, err)) << err;
    EXPECT_TRUE(o.noClobber);
    EXPECT_TRUE(o.recursive);
    EXPECT_EQ(o.jobs, 8u);
    EXPECT_EQ(o.verbosity, Verbosity::Quiet);
    EXPECT_EQ(o.outputDir, "out");
    // When that letter ends the run, its value is the next argument.
    ASSERT_TRUE(parseOptions({"-qd", "out", "a"}, o, err)) << err;
    EXPECT_EQ(o.outputDir, "out");
    ASSERT_TRUE(parseOptions({"--dur", "5s", "--st=-1", "--out", "o", "--no-c", "--rec", "--jo=2", "a"}, o, err))
        << err;
    EXPECT_EQ(o.duration, "5s");
    EXPECT_EQ(o.start, "-1");
    EXPECT_EQ(o.outputDir, "o");
    EXPECT_TRUE(o.noClobber);
    EXPECT_TRUE(o.recursive);
    EXPECT_EQ(o.jobs, 2u);
    EXPECT_FALSE(o.noMetadata);
    ASSERT_TRUE(parseOptions({"--no-m", "a", "b"}, o, err)) << err;
    EXPECT_TRUE(o.noMetadata);
    // Set by the previous call to parse it, so this shows that the reset took place.
    EXPECT_FALSE(o.noClobber);
    ASSERT_TRUE(parseOptions({"--inf", "--js", "a"}, o, err)) << err;
    EXPECT_EQ(o.action, Action::Info);
    EXPECT_TRUE(o.json);
    // Options may follow operands, and after "--" even "-b" is an operand.
    ASSERT_TRUE(parseOptions({"a", "-q", "--", "-b"}, o, err)) << err;
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a"}));
    EXPECT_EQ(o.outPath, "-b");
    // The shortest prefix that fits only --version; "--ver" also fits --verbose and is refused
    // below.
    ASSERT_TRUE(parseOptions({"--vers"}, o, err)) << err;
    EXPECT_EQ(o.action, Action::Version);

    // Help is accepted although the output path is missing, which would otherwise be an error.
    ASSERT_TRUE(parseOptions({"in.wav", "--help"}, o, err));
    EXPECT_EQ(o.action, Action::Help);
    ASSERT_TRUE(parseOptions({"--version"}, o, err));
    EXPECT_EQ(o.action, Action::Version);
}

TEST(Options, UsageErrors) {
    // Times are checked while parsing, before any sample rate is known: "--start" takes in.wav as
    // its value, and the twenty nines exceed 64 bits at every rate.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in.wav"},
        {"a", "b", "c"},
        {"--bogus", "a", "b"},
        {"--start"},
        {"a", "b", "--duration"},
        {"--start=", "a", "b"},
        {"--info"},
        {"--json", "a"},
        {"--info", "-d", "x", "a"},
        {"-d", "x"},
        {"-d", "x", "-"},
        {"-j", "0", "-d", "x", "a"},
        {"--jobs=many", "-d", "x", "a"},
        {"--start", "in.wav", "out.wav"},
        {"--duration", "99999999999999999999", "a", "b"},
        {"--ver", "a", "b"},      // --verbose or --version
        {"--j", "2", "a", "b"},   // --jobs or --json
        {"--no", "a", "b"},       // --no-clobber or --no-metadata
        {"--raw=yes", "a", "b"},  // takes no value
        {"-qx", "a", "b"},
        {"-j"},
        {"-r", "a", "b"},  // needs -d
    };
    for (const auto &args : cases) {
        Options o;
        std::string err;
        // An empty row has no first argument to print, and args[0] would be undefined there.
        EXPECT_FALSE(parseOptions(args, o, err)) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(err.empty());
    }
}

}  // namespace
