/*
 * Checks UUID handling in layers, each resting on the one before: text conversion, the seeded
 * random streams, packing of version 6 ids, a generator state driven by hand, and the process-wide
 * generator. Small decoders pull the timestamp, clock sequence and node back out of an id, so the
 * later tests can compare fields instead of whole ids. The state tests pass their own times to
 * Next and inject the clock and entropy functions. The process-wide tests share one clock that can
 * be frozen, so their fixture unfreezes it after each test.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "internal/ov/common/TimeUuid.h"
#include "ov/common/api/UuidText.h"

namespace ov::common {
namespace {

// The copy has no length check, so a list may hold at most 16 bytes. The callers here pass exactly
// 16, which leaves no byte of the id unset.
Uuid FromBytes(std::initializer_list<uint8_t> bytes) {
    Uuid id;
    std::copy(bytes.begin(), bytes.end(), id.bytes);
    return id;
}

// The top two bits of byte 8 are the variant, so masking leaves 14 bits: bytes b3 c8 give 0x33C8.
// Values run from 0 to 0x3FFF, which is why the tests count modulo 0x4000.
uint16_t ClockSequenceOf(const Uuid& id) { return uint16_t((id.bytes[8] & 0x3F) << 8 | id.bytes[9]); }

// Reads the last six bytes, most significant first, as a 48-bit number.
uint64_t NodeOf(const Uuid& id) {
    uint64_t node = 0;
    for (int i = 10; i < 16; ++i) node = node << 8 | id.bytes[i];
    return node;
}

// Version 6 keeps the timestamp in order from its most significant bits, with the version digit
// wedged in before the last 12. Bytes 1e c9 41 4c 23 2a 6b 00 give 0x1EC9414C232A, then B from the
// low half of byte 6, then 00: 0x1EC9414C232AB00.
uint64_t TimestampOf(const Uuid& id) {
    uint64_t ts = 0;
    for (int i = 0; i < 6; ++i) ts = ts << 8 | id.bytes[i];
    return (ts << 4 | (id.bytes[6] & 0x0F)) << 8 | id.bytes[7];
}

// Character 14 is the version digit. Character 19 holds the variant bits 10 at its top, which
// leaves 8, 9, a or b. Bit 40 of the node is the lowest bit of its first byte, the multicast bit,
// which marks a random node so that it can't equal a real network card's address.
void ExpectTimeUuidLayout(const Uuid& id) {
    const std::string text = UuidToString(id);
    EXPECT_EQ(text[14], '6') << text;
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    EXPECT_NE(NodeOf(id) & (uint64_t(1) << 40), 0u) << text;
}

// ---- Text form ----

struct TextCase {
    Uuid id;
    const char* text;
};

TEST(UuidTextTest, PrintsAndParsesBackByVariant) {
    const TextCase cases[] = {
        {Uuid{}, "00000000-0000-0000-0000-000000000000"},
        {MakeUuid(0x0f823822, 0x95bb, 0x55d9, 0xb0, 0x18, 0x62d4, 0xb519d271),
         "0f823822-95bb-55d9-b018-62d4b519d271"},
        {FromBytes({0xff, 0xfe, 0xfd, 0xfc, 0xfb, 0xfa, 0xf9, 0xf8, 0xbf, 0xf6, 0xf5, 0xf4, 0xf3, 0xf2, 0xf1,
                    0xf0}),
         "fffefdfc-fbfa-f9f8-bff6-f5f4f3f2f1f0"},
        // Microsoft variant (byte 8 from 0xC0 to 0xDF): the first three groups show their bytes reversed.
        {FromBytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xc8, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee,
                    0xff}),
         "33221100-5544-7766-c899-aabbccddeeff"},
        {FromBytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xdf, 0, 0, 0, 0, 0, 0, 0}),
         "04030201-0605-0807-df00-000000000000"},
        // Either side of that range prints in byte order.
        {FromBytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xbf, 0, 0, 0, 0, 0, 0, 0}),
         "01020304-0506-0708-bf00-000000000000"},
        {FromBytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xe0, 0, 0, 0, 0, 0, 0, 0}),
         "01020304-0506-0708-e000-000000000000"},
        {FromBytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x7f, 0, 0, 0, 0, 0, 0, 0}),
         "01020304-0506-0708-7f00-000000000000"},
    };
    // Both directions are compared with literals. A plain round trip would still pass if printing
    // and parsing shared the same mistake in byte order.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UuidToString(c.id), c.text);
        EXPECT_EQ(UuidFromString(c.text), c.id);
    }
}

TEST(UuidTextTest, UpperCaseParsesLikeLowerCaseAndPrintsLowerCase) {
    const Uuid lower = UuidFromString("1ebde135-01e3-6fc8-a11e-ebaff3e1605d");
    const Uuid upper = UuidFromString("1EBDE135-01E3-6FC8-A11E-EBAFF3E1605D");
    const Uuid mixed = UuidFromString("1eBdE135-01e3-6Fc8-A11e-eBaFF3e1605D");
    // Text that fails to parse gives the nil id, so without this check three failed parses would
    // count as equal.
    EXPECT_NE(lower, Uuid{});
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(mixed, lower);
    EXPECT_EQ(UuidToString(upper), "1ebde135-01e3-6fc8-a11e-ebaff3e1605d");
    // The variant is read from the upper-case digits too.
    EXPECT_EQ(UuidFromString("33221100-5544-7766-C899-AABBCCDDEEFF"),
              FromBytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xc8, 0x99, 0xaa, 0xbb, 0xcc, 0xdd,
                         0xee, 0xff}));
}

TEST(UuidTextTest, BufferFormWritesExactly36CharactersAndAdvances) {
    const Uuid id = UuidFromString("1ebde135-da0f-6e1f-a974-5f9874b128ad");
    // Two guard characters, 36 for the text and two more guards. A terminating NUL or any other
    // extra write would replace a '#'.
    char buffer[40];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    char* cursor = buffer + 2;
    UuidToString(id, &cursor);
    EXPECT_EQ(cursor, buffer + 38);
    EXPECT_EQ(std::string(buffer, 40), "##1ebde135-da0f-6e1f-a974-5f9874b128ad##");

    // A null cursor stays null instead of advancing by 36, and a null pointer to the cursor is
    // accepted as well.
    char* null = nullptr;
    UuidToString(id, &null);
    EXPECT_EQ(null, nullptr);
    UuidToString(id, static_cast<char**>(nullptr));
}

TEST(UuidTextTest, InvalidTextsGiveTheNilId) {
    // Most entries are exactly 36 characters long, so a length check alone can't reject them. The
    // entry with the embedded NUL needs its explicit length: as a plain C string it would end
    // after 35 characters and merely repeat the short case.
    const std::string_view invalid[] = {
        "",
        "1ebde135-01e3-6fc8-a11e-ebaff3e1605",                          // 35 characters
        "1ebde135-01e3-6fc8-a11e-ebaff3e1605d0",                        // 37 characters
        "{1ebde135-01e3-6fc8-a11e-ebaff3e1605d}",                       // braces
        "{1ebde135-01e3-6fc8-a11e-ebaff3e160}",                         // braces, 36 characters
        "1ebde1350-1e3-6fc8-a11e-ebaff3e1605d",                         // dash one place late
        "1ebde135-01e36-fc8-a11e-ebaff3e1605d",                         // dash one place late
        "1ebde135-01e3-6fc8a-11e-ebaff3e1605d",                         // dash one place late
        "1ebde135-01e3-6fc8-a11ee-baff3e1605d",                         // dash one place late
        "1ebde135001e316fc81a11e1ebaff3e1605d",                         // no dashes
        "1ebde135-01e3-6fc8-a11e-ebaff3e1605g",                         // not a hex digit
        "g1ebde13-01e3-6fc8-a11e-ebaff3e1605d",                         // not a hex digit
        "1ebde135-01e3-6fc8-a11e-ebaff3e1605 ",                         // blank
        " 1ebde135-01e3-6fc8-a11e-ebaff3e1605",                         // blank
        "+1ebde13-01e3-6fc8-a11e-ebaff3e1605d",                         // sign
        "1ebde135-01e3-6fc8-a11e-ebaff3e1605-",                         // dash in a digit place
        std::string_view("1ebde135-01e3-6fc8-a11e-ebaff3e1605\0", 36),  // embedded NUL
        "1ebde135-01e3-6fc8-a11e-ebaff3e1605\xe6",                      // 'f' with the top bit set
        "------------------------------------",
    };
    for (std::string_view text : invalid) {
        SCOPED_TRACE(std::string(text));
        // The all-zero text parses to this same value, so a caller can't tell bad input from a
        // valid nil id by the result.
        EXPECT_EQ(UuidFromString(text), Uuid{});
    }
    // Only the first 36 characters of a longer buffer are read when the view says so.
    const std::string_view longer = "1ebde135-01e3-6fc8-a11e-ebaff3e1605d-00010000";
    EXPECT_EQ(UuidToString(UuidFromString(longer.substr(0, 36))), longer.substr(0, 36));
}

// ---- Random source ----

TEST(Pcg32Test, SeededStreamGivesThePublishedSequence) {
    Pcg32 stream;
    // The starting state comes first and the stream selector second. Known output for this pair
    // pins both the seeding and the output step, which later tests rely on when they replay draws.
    stream.Seed(42, 54);
    const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t value : expected) EXPECT_EQ(stream.Next(), value);
}

TEST(RandomBelowTest, CombinesStreamAHighAndStreamBLow) {
    Pcg32 a, b, refA, refB;
    a.Seed(42, 54);
    b.Seed(7, 11);
    // The copies must be taken after seeding and before RandomBelow runs, because each draw moves
    // a stream on.
    refA = a;
    refB = b;
    // A power of two rejects nothing: the answer is the low bits of the first draw.
    const uint64_t x = uint64_t(refA.Next()) << 32 | refB.Next();
    EXPECT_EQ(RandomBelow(a, b, uint64_t(1) << 48), x & ((uint64_t(1) << 48) - 1));
    // Matching next values show that the call took exactly one draw from each stream.
    EXPECT_EQ(a.Next(), refA.Next());
    EXPECT_EQ(b.Next(), refB.Next());
}

TEST(RandomBelowTest, RejectsDrawsBelowTheThreshold) {
    // For n = 2^63 + 1 the threshold is 2^63 - 1, so about half of all draws are rejected.
    const uint64_t n = (uint64_t(1) << 63) + 1;
    // This is 2^64 mod n. The draws from here up to 2^64 - 1 number exactly n, so each remainder
    // comes from one accepted draw and no answer is favoured.
    const uint64_t threshold = (uint64_t(1) << 63) - 1;
    Pcg32 a, b;
    a.Seed(1, 2);
    b.Seed(3, 4);
    int rejected = 0;
    for (int i = 0; i < 64; ++i) {
        // Fresh copies in each round let the loop below replay the same draws, rejected ones
        // included.
        Pcg32 refA = a, refB = b;
        const uint64_t answer = RandomBelow(a, b, n);
        uint64_t x;
        do {
            x = uint64_t(refA.Next()) << 32 | refB.Next();
            if (x < threshold) ++rejected;
        } while (x < threshold);
        EXPECT_EQ(answer, x % n);
        // Equal states show that a rejected draw uses up one number from both streams, not just
        // from one.
        EXPECT_EQ(a.state, refA.state);
        EXPECT_EQ(b.state, refB.state);
    }
    // The seeds are fixed, so this result is repeatable. Without a rejection the retry path would
    // have gone untested.
    EXPECT_GT(rejected, 0);
}

TEST(RandomBelowTest, AnswersStayBelowTheBound) {
    Pcg32 a, b;
    a.Seed(5, 6);
    b.Seed(7, 8);
    // 0x4000 and 2^48 are the bounds the seeding test uses for clock sequence and node. The others
    // are the smallest bounds, where 1 leaves 0 as the sole answer, and the largest.
    for (uint64_t n : {uint64_t(1), uint64_t(2), uint64_t(3), uint64_t(0x4000), uint64_t(1) << 48,
                       uint64_t(0xFFFFFFFFFFFFFFFF)}) {
        for (int i = 0; i < 200; ++i) EXPECT_LT(RandomBelow(a, b, n), n) << n;
    }
    // No number is below zero, so this bound has a defined answer of its own instead of a
    // remainder by zero.
    EXPECT_EQ(RandomBelow(a, b, 0), 0u);
}

// ---- Time-based ids ----

TEST(TimeUuidTest, PacksThePublishedVersion6Example) {
    // The upper 48 bits of the timestamp fill the first two groups. The remaining 0xB00 follows
    // the version digit as 6b00, and 0x33C8 with the variant bit 0x8000 becomes b3c8.
    const Uuid id = PackTimeUuid(0x1EC9414C232AB00, 0x33C8, 0x9F6BDECED846);
    EXPECT_EQ(UuidToString(id), "1ec9414c-232a-6b00-b3c8-9f6bdeced846");
    EXPECT_EQ(TimestampOf(id), 0x1EC9414C232AB00u);
}

TEST(TimeUuidTest, TimestampIsTheRealTimeSinceTheUuidEpoch) {
    auto unixTicks = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // Counts in units of 100 ns. The added constant moves the start from the Unix epoch to the
        // UUID epoch.
        return uint64_t(now.tv_sec) * 10000000 + uint64_t(now.tv_nsec) / 100 + 122192928000000000;
    };
    // Readings on both sides bracket the tested one, so no tolerance has to be chosen.
    const uint64_t before = unixTicks();
    const uint64_t ts = GetUuidTimestamp();
    const uint64_t after = unixTicks();
    EXPECT_LE(before, ts);
    EXPECT_LE(ts, after);
}

constexpr uint64_t kFrozenTime = 0x1EC9414C232AB00;
// Supplies the state's creation time. Whether the first id steps the clock sequence depends on how
// its time compares with this one.
uint64_t FrozenClock() noexcept { return kFrozenTime; }
// A fixed seed makes the Mersenne Twister draws repeatable. Node and clock sequence may still
// differ between runs, because addresses also enter the seeding, so the tests derive them instead
// of hard-coding them.
uint32_t FixedDevice() { return 12345; }
uint32_t FailingDevice() { throw std::runtime_error("no entropy source"); }

TEST(TimeUuidStateTest, StalledClockAdvancesOnlyTheClockSequence) {
    TimeUuidState state(&FrozenClock, &FixedDevice);
    Uuid previous = state.Next(kFrozenTime);
    ExpectTimeUuidLayout(previous);
    for (int i = 0; i < 100; ++i) {
        const Uuid next = state.Next(kFrozenTime);
        EXPECT_EQ(TimestampOf(next), kFrozenTime);
        EXPECT_EQ(NodeOf(next), NodeOf(previous));
        // The modulo covers a start near the top, where 0x3FFF is followed by 0.
        EXPECT_EQ(ClockSequenceOf(next), (ClockSequenceOf(previous) + 1) % 0x4000);
        EXPECT_TRUE(std::equal(next.bytes, next.bytes + 8, previous.bytes));
        // Bytes 8 and 9 hold the clock sequence, the one part that keeps ids apart while time
        // stands still.
        EXPECT_FALSE(std::equal(next.bytes + 8, next.bytes + 10, previous.bytes + 8));
        previous = next;
    }
}

// Times +10, +20, +5, +6 give clock sequences s, s, s+1, s+1. The step at +5 keeps ids distinct
// when the clock runs through +10 and +20 a second time.
TEST(TimeUuidStateTest, ClockSequenceMovesOnlyWhenTheClockDoesNotAdvance) {
    TimeUuidState state(&FrozenClock, &FixedDevice);
    const Uuid first = state.Next(kFrozenTime + 10);  // later than the creation time
    const Uuid later = state.Next(kFrozenTime + 20);
    EXPECT_EQ(ClockSequenceOf(later), ClockSequenceOf(first));
    EXPECT_EQ(TimestampOf(later), kFrozenTime + 20);
    const Uuid earlier = state.Next(kFrozenTime + 5);  // the clock went back
    EXPECT_EQ(ClockSequenceOf(earlier), (ClockSequenceOf(first) + 1) % 0x4000);
    const Uuid after = state.Next(kFrozenTime + 6);  // later than the last id, not than the one before
    EXPECT_EQ(ClockSequenceOf(after), ClockSequenceOf(earlier));
}

TEST(TimeUuidStateTest, NodeChangesWhenTheClockSequenceComesRound) {
    TimeUuidState state(&FrozenClock, &FixedDevice);
    const Uuid first = state.Next(kFrozenTime);
    // The state was made at kFrozenTime too, so the first id already stepped the sequence once.
    const uint16_t initial = uint16_t((ClockSequenceOf(first) + 0x4000 - 1) % 0x4000);
    std::set<std::string> texts{UuidToString(first)};
    Uuid last = first;
    // With the first id this makes 0x4000 ids. The first carries initial + 1, so the last carries
    // initial + 0x4000, which wraps to initial.
    for (int i = 1; i < 0x4000; ++i) {
        last = state.Next(kFrozenTime);
        texts.insert(UuidToString(last));
        // The final round is left out because reaching the initial sequence is what replaces the
        // node.
        if (i < 0x4000 - 1) {
            ASSERT_EQ(NodeOf(last), NodeOf(first)) << i;
        }
    }
    EXPECT_EQ(ClockSequenceOf(last), initial);
    EXPECT_NE(NodeOf(last), NodeOf(first));
    ExpectTimeUuidLayout(last);
    EXPECT_EQ(texts.size(), 0x4000u);
    // The sequence keeps counting past its start with the new node.
    const Uuid next = state.Next(kFrozenTime);
    // Timestamp and clock sequence now repeat those of the first id, so the new node alone keeps
    // the two apart.
    EXPECT_EQ(ClockSequenceOf(next), ClockSequenceOf(first));
    EXPECT_EQ(NodeOf(next), NodeOf(last));
}

// The state's node and clock sequence follow from the seeding steps: stream sequences from
// the first clock reading and two addresses, stream states from two Mersenne Twister draws.
TEST(TimeUuidStateTest, NodeAndClockSequenceFollowTheSeedingSteps) {
    // The state's own address enters the seeding, so the expected values below hold for this
    // object in this place and not for a copy.
    TimeUuidState state(&FrozenClock, &FixedDevice);

    const uint64_t t = FrozenClock();
    std::mt19937 twister(FixedDevice());
    auto draw64 = [&twister] {
        // The high half is drawn in its own statement because C++ doesn't fix the order in which
        // the operands of | are evaluated.
        const uint64_t high = twister();
        return high << 32 | twister();
    };
    const uint64_t hA = draw64();
    const uint64_t hB = draw64();
    Pcg32 a, b;
    a.Seed(hA ^ t, ~t ^ uint64_t(reinterpret_cast<uintptr_t>(&state)));
    b.Seed(~t ^ hB, t ^ uint64_t(reinterpret_cast<uintptr_t>(&FrozenClock)));
    // Node first, clock sequence second: both draw from the same two streams, so swapping these
    // lines would change both values. Setting bit 40 afterwards forces the multicast bit.
    const uint64_t node = RandomBelow(a, b, uint64_t(1) << 48) | (uint64_t(1) << 40);
    const uint16_t clockSeq = uint16_t(RandomBelow(a, b, 0x4000));

    // A later time keeps the clock sequence as drawn.
    const Uuid first = state.Next(t + 1);
    EXPECT_EQ(NodeOf(first), node);
    EXPECT_EQ(ClockSequenceOf(first), clockSeq);
    EXPECT_EQ(first, PackTimeUuid(t + 1, clockSeq, node));

    // Once the sequence comes round to its start, the node is the streams' next draw.
    Uuid last = first;
    // The time repeats, so each call steps the sequence once, and 0x4000 steps lead back to the
    // drawn value.
    for (int i = 0; i < 0x4000; ++i) last = state.Next(t + 1);
    EXPECT_EQ(ClockSequenceOf(last), clockSeq);
    EXPECT_EQ(NodeOf(last), RandomBelow(a, b, uint64_t(1) << 48) | (uint64_t(1) << 40));
}

// The exception from the entropy function must not leave the constructor. Ids made afterwards
// still have the right layout and differ from each other.
TEST(TimeUuidStateTest, MissingEntropySourceStillGivesValidIds) {
    TimeUuidState state(&FrozenClock, &FailingDevice);
    const Uuid a = state.Next(kFrozenTime);
    const Uuid b = state.Next(kFrozenTime);
    EXPECT_NE(a, Uuid{});
    EXPECT_NE(a, b);
    ExpectTimeUuidLayout(a);
}

class GenerateTimeUuidTest : public ::testing::Test {
protected:
    // The frozen clock outlives a test, and a failed ASSERT returns early from the test body.
    // Unfreezing here runs in either case, and also when nothing was frozen.
    void TearDown() override { UnfreezeUuidClockForTesting(); }
};

TEST_F(GenerateTimeUuidTest, IdsCarryTheCurrentTimeInTheVersion6Layout) {
    const uint64_t before = GetUuidTimestamp();
    Uuid id;
    GenerateTimeUuid(&id);
    const uint64_t after = GetUuidTimestamp();
    ExpectTimeUuidLayout(id);
    // The id keeps the low 60 bits of the timestamp.
    const uint64_t mask = (uint64_t(1) << 60) - 1;
    EXPECT_LE(before & mask, TimestampOf(id));
    EXPECT_LE(TimestampOf(id), after & mask);
    // A null target is accepted and must simply return.
    GenerateTimeUuid(nullptr);
}

TEST_F(GenerateTimeUuidTest, FrozenClockGivesDistinctIdsAndANewNodeOnceRoundTheSequence) {
    FreezeUuidClockForTesting(kFrozenTime);  // earlier than any real time: every id repeats the timestamp
    EXPECT_EQ(GetUuidTimestamp(), kFrozenTime);
    Uuid first;
    GenerateTimeUuid(&first);
    EXPECT_EQ(TimestampOf(first), kFrozenTime);
    std::set<std::string> texts{UuidToString(first)};
    Uuid previous = first;
    int nodeChanges = 0;
    // The generator's sequence may stand anywhere when this test starts. Any 0x4000 steps in a row
    // pass its starting value exactly once, so one node change is expected wherever it falls.
    for (int i = 1; i <= 0x4000; ++i) {
        Uuid id;
        GenerateTimeUuid(&id);
        // ASSERT ends the test at the first mismatch instead of reporting thousands of them.
        ASSERT_TRUE(std::equal(id.bytes, id.bytes + 8, previous.bytes));
        ASSERT_EQ(ClockSequenceOf(id), (ClockSequenceOf(previous) + 1) % 0x4000);
        if (NodeOf(id) != NodeOf(previous)) ++nodeChanges;
        texts.insert(UuidToString(id));
        previous = id;
    }
    // The last id repeats the first one's clock sequence, with another node.
    EXPECT_EQ(ClockSequenceOf(previous), ClockSequenceOf(first));
    EXPECT_EQ(nodeChanges, 1);
    EXPECT_EQ(texts.size(), 0x4000u + 1);

    // Unfreezing inside the test lets it check that real time is back. TearDown then repeats the
    // call.
    UnfreezeUuidClockForTesting();
    EXPECT_NE(GetUuidTimestamp(), kFrozenTime);
}

TEST_F(GenerateTimeUuidTest, IdsMadeOnSeveralThreadsAreAllDistinct) {
    constexpr int kThreads = 8;
    constexpr int kIdsPerThread = 2000;
    // The outer vector gets its full size before any thread starts, so it never reallocates while
    // threads use it. Each thread touches just its own element and needs no lock.
    std::vector<std::vector<Uuid>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it while earlier threads may
        // still be running.
        threads.emplace_back([&made, t] {
            made[t].resize(kIdsPerThread);
            for (Uuid& id : made[t]) GenerateTimeUuid(&id);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> texts;
    for (const auto& ids : made) {
        for (const Uuid& id : ids) {
            ASSERT_NE(id, Uuid{});
            texts.insert(UuidToString(id));
        }
    }
    // All 8 x 2000 = 16000 ids must differ. A duplicate would shrink the set.
    EXPECT_EQ(texts.size(), size_t(kThreads) * kIdsPerThread);
}

}  // namespace
}  // namespace ov::common
