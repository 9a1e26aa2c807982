// The C-library calls of the built-in BIOS, called as the guest calls them.
#include "hle_fixture.h"
#include "platform/messages.h"

namespace {

// Strings live in uncached RAM: pointer results must stay in that segment.
constexpr uint32_t A = 0xA0100000;
// 0x800 bytes above A, so the short strings placed at A never reach it.
constexpr uint32_t B = 0xA0100800;
constexpr uint32_t kStack = 0x801FFE00;

using LibraryTest = HleTest;

// 0x80000000 has no positive counterpart in 32 bits, so both calls hand it back unchanged.
TEST_F(LibraryTest, Abs)
{
    for (auto [in, out] : std::vector<std::pair<uint32_t, uint32_t>>{
             {5, 5}, {uint32_t(-5), 5}, {0, 0}, {0x80000000, 0x80000000}, {0x7FFFFFFF, 0x7FFFFFFF}}) {
        EXPECT_EQ(biosCall('A', 0x0E, {in}), out);
        EXPECT_EQ(biosCall('A', 0x0F, {in}), out);
        EXPECT_EQ(cpuState.pc, kCaller);
    }
}

// Leading blanks are skipped, one sign is taken and the digits end at the first other character.
// "- 5" gives 0 because a space follows the sign.
TEST_F(LibraryTest, Atoi)
{
    for (auto [text, value] : std::vector<std::pair<const char*, int32_t>>{
             {"123", 123}, {"  \t-45x", -45}, {"+7", 7}, {"", 0}, {"abc", 0}, {"\n\v\f\r 9", 9}, {"- 5", 0}}) {
        putString(A, text);
        EXPECT_EQ(int32_t(biosCall('A', 0x10, {A})), value) << text;
        EXPECT_EQ(int32_t(biosCall('A', 0x11, {A})), value) << text;
    }
}

// The jump buffer is twelve words in the order of `saved`, RA first. RA holds the first test
// value, so setjmp returns to 0x1000. A0 and A1 are not among the saved registers and can carry
// the arguments without disturbing the check.
TEST_F(LibraryTest, SetjmpAndLongjmpKeepTheCalleeSavedRegisters)
{
    constexpr GprIndex saved[] = {RA, SP, FP, S0, S1, S2, S3, S4, S5, S6, S7, GP};
    for (uint32_t i = 0; i < 12; i++) cpuState.gpr[saved[i]] = 0x1000 + i;
    cpuState.gpr[A0] = A;
    cpuState.pc = 0xA0;
    callTableA0[0x13]();
    EXPECT_EQ(cpuState.gpr[V0], 0u);
    EXPECT_EQ(cpuState.pc, 0x1000u) << "back through ra";
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(word(A + 4 * i), 0x1000 + i);

    for (GprIndex r : saved) cpuState.gpr[r] = 0xDEAD;
    cpuState.gpr[A0] = A;
    // Standard C turns a longjmp value of 0 into 1; this call passes the 0 through, so the guest
    // cannot tell it from setjmp's own return.
    cpuState.gpr[A1] = 0;
    callTableA0[0x14]();
    EXPECT_EQ(cpuState.gpr[V0], 0u) << "longjmp answers a1, also when it is 0";
    EXPECT_EQ(cpuState.pc, 0x1000u);
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(cpuState.gpr[saved[i]], 0x1000 + i);
}

// One row of the string table. `value` changes place with s2: without a second string it is a1, as
// the character for strchr, and with one it is a2, as the length for strncmp. Calls that take no
// such argument ignore it.
struct StringCase {
    const char* what;
    uint32_t call;
    const char* s1;   // at A
    const char* s2;   // at B; null: a1 is `value`
    uint32_t value;   // a1 when s2 is null, else a2
    uint32_t expect;
    const char* after;   // the string at A afterwards, or null
};

class StringCallTest : public LibraryTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(StringCallTest, Answers)
{
    const StringCase& c = GetParam();
    putString(A, c.s1);
    if (c.s2) putString(B, c.s2);
    // Register arguments are guest addresses, so a result inside the string is compared as A plus
    // an index.
    const uint32_t v0 = c.s2 ? biosCall('A', c.call, {A, B, c.value}) : biosCall('A', c.call, {A, c.value});
    EXPECT_EQ(v0, c.expect) << c.what;
    if (c.after) {
        EXPECT_EQ(guestString(A), c.after) << c.what;
    }
    EXPECT_EQ(cpuState.pc, kCaller);
}

// The comparisons answer exactly -1, 0 or 1, and they compare bytes as unsigned: "\xff" is greater
// than "a". The searches use the low byte of the character, so 0x162 finds 'b' at A + 1, and
// searching for 0 finds the terminator. strpbrk of "hello" with "ol" stops at the first 'l', since
// the order of the set does not matter.
INSTANTIATE_TEST_SUITE_P(
    Calls, StringCallTest,
    ::testing::Values(
        StringCase{"strcat", 0x15, "ab", "cd", 0, A, "abcd"},
        StringCase{"strncat", 0x16, "ab", "cdef", 2, A, "abcd"},
        StringCase{"strncat past the end", 0x16, "ab", "c", 9, A, "abc"},
        StringCase{"strcmp less", 0x17, "abc", "abd", 0, 0xFFFFFFFF, nullptr},
        StringCase{"strcmp greater", 0x17, "abd", "abc", 0, 1, nullptr},
        StringCase{"strcmp equal", 0x17, "abc", "abc", 0, 0, nullptr},
        StringCase{"strcmp prefix", 0x17, "ab", "abc", 0, 0xFFFFFFFF, nullptr},
        StringCase{"strcmp unsigned", 0x17, "\xff", "a", 0, 1, nullptr},
        StringCase{"strncmp within", 0x18, "abcx", "abcy", 3, 0, nullptr},
        StringCase{"strncmp beyond", 0x18, "abcx", "abcy", 4, 0xFFFFFFFF, nullptr},
        StringCase{"strcpy", 0x19, "zzzzzz", "hi", 0, A, "hi"},
        StringCase{"strlen", 0x1B, "hello", nullptr, 0, 5, nullptr},
        StringCase{"index", 0x1C, "abcabc", nullptr, 'b', A + 1, nullptr},
        StringCase{"rindex", 0x1D, "abcabc", nullptr, 'b', A + 4, nullptr},
        StringCase{"strchr", 0x1E, "abcabc", nullptr, 'c', A + 2, nullptr},
        StringCase{"strchr low byte", 0x1E, "abcabc", nullptr, 0x162, A + 1, nullptr},
        StringCase{"strchr of the terminator", 0x1E, "abc", nullptr, 0, A + 3, nullptr},
        StringCase{"strchr missing", 0x1E, "abc", nullptr, 'z', 0, nullptr},
        StringCase{"strrchr", 0x1F, "abcabc", nullptr, 'a', A + 3, nullptr},
        StringCase{"strrchr of the terminator", 0x1F, "abc", nullptr, 0, A + 3, nullptr},
        StringCase{"strpbrk", 0x20, "hello", "ol", 0, A + 2, nullptr},
        StringCase{"strpbrk missing", 0x20, "abc", "xyz", 0, 0, nullptr},
        StringCase{"strspn", 0x21, "aabbc", "ab", 0, 4, nullptr},
        StringCase{"strcspn", 0x22, "hello", "lo", 0, 2, nullptr},
        StringCase{"strcspn none", 0x22, "abc", "xyz", 0, 3, nullptr},
        StringCase{"strstr", 0x24, "hello world", "wor", 0, A + 6, nullptr},
        StringCase{"strstr empty", 0x24, "abc", "", 0, A, nullptr},
        StringCase{"strstr missing", 0x24, "abc", "abd", 0, 0, nullptr}));

// With a2 = 5, "hi" is followed by three zero bytes and the z at index 5 stays. With a2 = 1 only
// the 'h' is written, so the old text and its terminator remain behind it.
TEST_F(LibraryTest, StrncpyFillsWithTerminators)
{
    putString(A, "zzzzzzz");
    putString(B, "hi");
    EXPECT_EQ(biosCall('A', 0x1A, {A, B, 5}), A);
    EXPECT_EQ(std::memcmp(memPointer(A), "hi\0\0\0zz", 8), 0);
    putString(A, "zzzzzzz");
    biosCall('A', 0x1A, {A, B, 1});
    EXPECT_EQ(guestString(A), "hzzzzzz") << "no terminator when a2 cuts the string";
}

// Unlike the character searches, these calls look at the whole word: 0x161 is not taken for 'a',
// although its low byte is 0x61.
TEST_F(LibraryTest, CaseConversion)
{
    EXPECT_EQ(biosCall('A', 0x25, {'a'}), uint32_t('A'));
    EXPECT_EQ(biosCall('A', 0x25, {'Z'}), uint32_t('Z'));
    EXPECT_EQ(biosCall('A', 0x25, {'1'}), uint32_t('1'));
    EXPECT_EQ(biosCall('A', 0x25, {0x161}), 0x161u) << "whole values outside the letters stay";
    EXPECT_EQ(biosCall('A', 0x25, {0xE1}), 0xE1u) << "C locale";
    EXPECT_EQ(biosCall('A', 0x26, {'Q'}), uint32_t('q'));
    EXPECT_EQ(biosCall('A', 0x26, {'q'}), uint32_t('q'));
}

// The call remembers where it stopped, and a0 = 0 goes on from there. Runs of separators count as
// one, so after 'b' at index 3 the next token is 'c' at index 6. Once the text is used up, further
// calls keep answering 0.
TEST_F(LibraryTest, StrtokWalksTheTokensAndContinuesAfterZero)
{
    putString(A, ",a,b,,c");
    putString(B, ",");
    EXPECT_EQ(biosCall('A', 0x23, {A, B}), A + 1);
    EXPECT_EQ(guestString(A + 1), "a");
    EXPECT_EQ(biosCall('A', 0x23, {0, B}), A + 3);
    EXPECT_EQ(guestString(A + 3), "b");
    EXPECT_EQ(biosCall('A', 0x23, {0, B}), A + 6);
    EXPECT_EQ(guestString(A + 6), "c");
    EXPECT_EQ(biosCall('A', 0x23, {0, B}), 0u);
    EXPECT_EQ(biosCall('A', 0x23, {0, B}), 0u);
}

TEST_F(LibraryTest, MemoryCalls)
{
    putString(B, "12345");
    biosCall('A', 0x27, {B, A, 5});   // bcopy: source first
    EXPECT_EQ(std::memcmp(memPointer(A), "12345", 5), 0);
    EXPECT_EQ(cpuState.pc, kCaller);

    biosCall('A', 0x28, {A, 3});   // bzero
    EXPECT_EQ(std::memcmp(memPointer(A), "\0\0\0" "45", 5), 0);

    putString(A, "abc");
    putString(B, "abd");
    EXPECT_EQ(biosCall('A', 0x29, {A, B, 0}), 0u) << "bcmp of 0 bytes";
    EXPECT_EQ(biosCall('A', 0x29, {A, B, 3}), 0xFFFFFFFFu);
    EXPECT_EQ(biosCall('A', 0x2D, {B, A, 3}), 1u);
    EXPECT_EQ(biosCall('A', 0x2D, {A, B, 2}), 0u);

    EXPECT_EQ(biosCall('A', 0x2A, {A, B, 3}), A);   // memcpy
    EXPECT_EQ(guestString(A), "abd");
    EXPECT_EQ(biosCall('A', 0x2B, {A, 0x141, 4}), A);   // memset, low byte
    EXPECT_EQ(std::memcmp(memPointer(A), "AAAA", 4), 0);

    // Source and target overlap. memmove gives the target the original bytes, "abcd" at A + 2.
    // memcpy reads each byte after the one before it was written, so the 'a' spreads over four
    // bytes and only the 'f' is left.
    putString(A, "abcdef");
    EXPECT_EQ(biosCall('A', 0x2C, {A + 2, A, 4}), A + 2);   // memmove
    EXPECT_EQ(guestString(A), "ababcd");
    putString(A, "abcdef");
    biosCall('A', 0x2A, {A + 1, A, 4});   // memcpy copies forward, byte by byte
    EXPECT_EQ(guestString(A), "aaaaaf");

    putString(A, "abcdef");
    EXPECT_EQ(biosCall('A', 0x2E, {A, 'd', 6}), A + 3);
    EXPECT_EQ(biosCall('A', 0x2E, {A, 0x164, 6}), A + 3);
    // The 'd' is the fourth byte, so a length of 3 ends just before it.
    EXPECT_EQ(biosCall('A', 0x2E, {A, 'd', 3}), 0u);
}

// The same seed must give the same 2000 numbers. The second pass uses ASSERT_EQ to stop at the
// first difference, since every later number would probably differ as well.
TEST_F(LibraryTest, RandNeverAnswersZeroAndRepeatsAfterSrand)
{
    biosCall('A', 0x30, {5});
    std::vector<uint32_t> first;
    for (int i = 0; i < 2000; i++) {
        const uint32_t r = biosCall('A', 0x2F);
        EXPECT_GE(r, 1u);
        EXPECT_LE(r, 32767u);
        first.push_back(r);
    }
    biosCall('A', 0x30, {5});
    for (uint32_t r : first) ASSERT_EQ(biosCall('A', 0x2F), r);
}

TEST_F(LibraryTest, InitHeapKeepsTheHeapInsideRam)
{
    // The request would end at 0x80210000, past the end of RAM at 0x80200000. 0x10000 bytes are
    // left, and 4 of them are held back, so the first chunk's size is 0xFFFC.
    biosCall('A', 0x39, {0x801F0000, 0x20000});
    EXPECT_EQ(word(0x801F0004), 0xFFFCu);
    EXPECT_EQ(console(), "InitHeap 801f0000,20000 : fffc\n");
    EXPECT_EQ(cpuState.pc, kCaller);
}

TEST_F(LibraryTest, MallocTakesTheLastChunk)
{
    hleKernel.heapStart = HLE_NO_ADDRESS;
    EXPECT_EQ(biosCall('A', 0x33, {16}), 0u) << "no heap";

    biosCall('A', 0x39, {0xA0100000, 0x1000});
    // A chunk has a 16-byte header with the used flag at +0, the size at +4 and the link to the
    // next chunk at +8. 32 bytes at 0x80100010 put the next header at 0x80100030 and its data at
    // 0x80100040. Rounding 10 up to 12 then puts the third block's data at 0x8010005C.
    EXPECT_EQ(biosCall('A', 0x33, {32}), 0x80100010u);
    EXPECT_EQ(word(0x80100000), 1u);
    EXPECT_EQ(word(0x80100004), 32u);
    EXPECT_EQ(biosCall('A', 0x33, {10}), 0x80100040u);
    EXPECT_EQ(biosCall('A', 0x33, {13}), 0x8010005Cu) << "10 bytes take 12: chunks stay word aligned";
    // The failed request takes nothing: the next block starts right behind the 16 bytes given for
    // 13.
    EXPECT_EQ(biosCall('A', 0x33, {0x1000}), 0u) << "too large";
    EXPECT_EQ(biosCall('A', 0x33, {0x80}), 0x8010007Cu);
    EXPECT_EQ(word(0x80100008), 0xA0100030u) << "the links stay in the heap's segment";
}

// printf's arguments after a3 are on the caller's stack from sp + 16.
uint32_t printfCall(const std::string& format, std::vector<uint32_t> args)
{
    putString(0x80110000, format);
    // The first three arguments travel in a1 to a3 and are always read below, so a shorter list is
    // filled up with zeros.
    args.resize(std::max<size_t>(args.size(), 3));
    cpuState.gpr[SP] = kStack;
    // The 16 bytes at sp belong to a0 to a3. The fourth argument (i = 3) is therefore the first on
    // the stack, at kStack + 16.
    for (size_t i = 3; i < args.size(); i++) putWord(kStack + 16 + 4 * uint32_t(i - 3), args[i]);
    return biosCall('A', 0x3F, {0x80110000, args[0], args[1], args[2]});
}

// One format with its argument words. Strings are passed as guest addresses: the test puts "ab" at
// 0x80120000 and "abc" at 0x80120010.
struct PrintfCase {
    const char* format;
    std::vector<uint32_t> args;
    const char* text;
};

class PrintfTest : public LibraryTest, public ::testing::WithParamInterface<PrintfCase> {};

TEST_P(PrintfTest, Prints)
{
    const PrintfCase& c = GetParam();
    putString(0x80120000, "ab");
    putString(0x80120010, "abc");
    printfCall(c.format, c.args);
    EXPECT_EQ(console(), c.text);
    EXPECT_EQ(cpuState.pc, kCaller);
}

// The console's formatter: every conversion takes one word, %h sign-extends
// from bit 15 for the unsigned forms too, and an unknown letter prints and
// takes nothing.
INSTANTIATE_TEST_SUITE_P(
    Formats, PrintfTest,
    ::testing::Values(
        PrintfCase{"%d %s", {5, 0x80120000}, "5 ab"},
        PrintfCase{"%u %d", {5, 7}, "5 7"},
        PrintfCase{"%u|%i", {0xFFFFFFFF, uint32_t(-9)}, "4294967295|-9"},
        PrintfCase{"%f", {3}, "3.000000"},
        PrintfCase{"%d %x %s", {uint32_t(-5), 255, 0x80120010}, "-5 ff abc"},
        PrintfCase{"%d %d %d %d %d", {1, 2, 3, 4, 5}, "1 2 3 4 5"},
        PrintfCase{"[%5d][%05d][%.2s][%c][%%][%X][%o][%lx][%p][%i][%D]",
                   {42, 42, 0x80120010, 'z', 255, 8, 0x1F, 0x1234, uint32_t(-3), 7},
                   "[   42][00042][ab][z][%][FF][10][1f][1234][-3][7]"},
        PrintfCase{"%-5d|%-4s|%4s|", {7, 0x80120000, 0x80120000}, "7    |ab  |  ab|"},
        PrintfCase{"%08x|%-08x|%.3d|%5.3d|%05.3d", {0xBEEF, 0xBEEF, 7, uint32_t(-7), 7},
                   "0000beef|beef    |007| -007|  007"},
        PrintfCase{"%hd %hu %hx %hX %ho", {0x18000, 0x8000, 0xFFFF, 0x7FFF, 0x10008},
                   "-32768 4294934528 ffffffff 7FFF 10"},
        PrintfCase{"%+d % d %+d", {5, 5, uint32_t(-5)}, "+5  5 -5"},
        PrintfCase{"%#x %#X %#o %#x", {255, 255, 8, 0}, "0xff 0XFF 010 0"},
        PrintfCase{"%*d|%-*d|%*d|%.*s|", {4, 1, 3, 2, uint32_t(-3), 9, 1, 0x80120010}, "   1|2  |9  |a|"},
        PrintfCase{"%c%c|%3c|%-3c|", {'a', 0x162, 'x', 'y'}, "ab|  x|y  |"},
        PrintfCase{"%ld %lu %lX", {uint32_t(-1), uint32_t(-1), 0xABCDEF}, "-1 4294967295 ABCDEF"},
        PrintfCase{"%.0d|%.0x|%d", {0, 0, 0}, "||0"},
        PrintfCase{"%.1f %g", {2, 10}, "2.0 10"},
        PrintfCase{"%q|%d", {5}, "|5"},
        PrintfCase{"abc%5", {1}, "abc"},
        PrintfCase{"[%s]", {0x60000000}, "[]"},
        PrintfCase{"50%% done\n", {}, "50% done\n"}));

// %n stores how many characters came before it, as a word or (%hn) a
// halfword, whether or not a console shows the text.
TEST_F(LibraryTest, PrintfStoresTheCount)
{
    // All bits are set first, so the halfword store shows: %hn writes 5 into the low half only and
    // leaves 0xFFFF above it. The first count is 3, for "abc"; "42" brings it to 5.
    putWord(0x80120100, 0xFFFFFFFF);
    putWord(0x80120104, 0xFFFFFFFF);
    printfCall("abc%n%d%hn", {0x80120100, 42, 0x80120104});
    EXPECT_EQ(console(), "abc42");
    EXPECT_EQ(word(0x80120100), 3u);
    EXPECT_EQ(word(0x80120104), 0xFFFF0005u);
}

// These four words are the stack space for a0 to a3 in the caller's frame. The caller may keep its
// own data there, so the call must leave them as they were.
TEST_F(LibraryTest, PrintfRestoresTheStackWords)
{
    for (uint32_t i = 0; i < 4; i++) putWord(kStack + 4 * i, 0xC0DE0000 + i);
    printfCall("%d", {1});
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(word(kStack + 4 * i), 0xC0DE0000 + i);
}

// Text longer than the formatter's buffer reaches the console whole.
TEST_F(LibraryTest, PrintfPrintsLongOutputWhole)
{
    printfCall("%4000d|%d", {1, 2});
    EXPECT_EQ(console(), std::string(3999, ' ') + "1|2");
    // Starts again with an empty console, so the second text is compared alone.
    SetUp();
    std::string format(3000, 'x');
    printfCall(format, {});
    EXPECT_EQ(console(), format);
}

TEST_F(LibraryTest, PutsPrintsPlainText)
{
    // The % must come out as it stands: neither table's puts treats its argument as a format.
    putString(A, "50%d\n");
    biosCall('A', 0x3E, {A});
    biosCall('B', 0x3F, {A});
    EXPECT_EQ(console(), "50%d\n50%d\n");
    EXPECT_EQ(cpuState.pc, kCaller);
}

TEST_F(LibraryTest, Putchar)
{
    biosCall('A', 0x3C, {'x'});
    biosCall('B', 0x3D, {0x179});
    EXPECT_EQ(console(), "xy");
}

// Only the low 8 bits of t1 choose the call.
TEST_F(LibraryTest, TheHookDispatchesByTheLowByteOfT1)
{
    // 0x13F has to be cut to 0x3F, which is printf in table A. In table B the same number is puts
    // and would print the %d itself.
    putString(A, "hook %d");
    cpuState.gpr[A0] = A;
    cpuState.gpr[A1] = 9;
    cpuState.gpr[SP] = kStack;
    cpuState.gpr[T1] = 0x13F;
    cpuState.gpr[RA] = kCaller;
    hleHooks[1]();
    EXPECT_EQ(console(), "hook 9");
    EXPECT_EQ(cpuState.pc, kCaller);
}

}  // namespace

namespace {

// Console calls take guest time whether or not a console shows their text,
// and the same time either way; without one printf formats nothing unless
// the format stores a count.
TEST_F(LibraryTest, ConsoleCallsTakeTheSameGuestTimeWithoutAConsole)
{
    putString(0x80110000, "%d %s and more text\n");
    putString(0x80120000, "ab");
    // Measures one printf in guest cycles. It sets SP each time so that both runs start from the
    // same stack, and the unsigned difference stays right if the counter wraps.
    auto printfCycles = [] {
        cpuState.gpr[SP] = kStack;
        const uint32_t before = cpuState.cycle;
        biosCall('A', 0x3F, {0x80110000, 7, 0x80120000});
        return cpuState.cycle - before;
    };
    const uint32_t shown = printfCycles();
    EXPECT_EQ(console(), "7 ab and more text\n");
    EXPECT_GE(shown, 2000u) << "a printf costs the guest thousands of cycles";
    const std::string printed = machine_.consoleText();
    // With no sink the cost must stay equal, or guest timing would depend on a host setting. %n
    // still has to store its 4, because the guest can read that result.
    messagesSetConsoleSink(nullptr);
    EXPECT_EQ(printfCycles(), shown);
    putWord(0x80120100, 0);
    putString(0x80110000, "abcd%n");
    cpuState.gpr[SP] = kStack;
    biosCall('A', 0x3F, {0x80110000, 0x80120100});
    EXPECT_EQ(word(0x80120100), 4u);
    EXPECT_EQ(machine_.consoleText(), printed);
}

// The console's standard input is its dummy terminal: no character ever
// comes, and the host's input is never read.
TEST_F(LibraryTest, GetcharAndGetsFindNoInput)
{
    EXPECT_EQ(biosCall('A', 0x3B), 0xFFFFFFFFu);
    EXPECT_EQ(biosCall('B', 0x3C), 0xFFFFFFFFu);
    // Old text in the buffer shows that gets writes a terminator even when no input comes, and it
    // still answers the buffer's address.
    putString(A, "stale");
    EXPECT_EQ(biosCall('A', 0x3D, {A}), A);
    EXPECT_EQ(guestString(A), "");
    EXPECT_EQ(cpuState.pc, kCaller);
}

}  // namespace
