// The scheme registry and the factory: lookup by unique ID, the factory's error texts,
// a full registry and the printed list of schemes.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "BbmFixture.h"
#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_None_IgnoreBB.h"
#include "platform/Console.h"

using namespace bbmtest;

namespace {

// Construct functions are plain function pointers and can't capture state, so the two counters are
// globals. The test that reads them sets both to zero first.
int g_firstBuilt = 0;
int g_secondBuilt = 0;

// Both twins build the same type, so only the counters tell which record's function the factory
// called.
BadBlockMgr* FirstCtor(const BadBlockMgr::BB_SCHEME_PARAMS* p) {
    ++g_firstBuilt;
    return PlainScheme::Construct(p);
}
BadBlockMgr* SecondCtor(const BadBlockMgr::BB_SCHEME_PARAMS* p) {
    ++g_secondBuilt;
    return PlainScheme::Construct(p);
}

// Both twin records carry this one ID, so a lookup by ID can only tell them apart by their place
// in the registry.
constexpr uint32_t kTwinId = 0x7E000001;
constexpr BadBlockMgr::BBSchemeRecord kFirstTwin{"First twin", kTwinId, "..\\BBMgr_FirstTwin", &FirstCtor};
constexpr BadBlockMgr::BBSchemeRecord kSecondTwin{"Second twin", kTwinId, "..\\BBMgr_SecondTwin", &SecondCtor};
// A query function takes no record argument, so each record needs its own function to bind it to
// the shared answerer.
bool FirstTwinQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** a) { return BadBlockMgr::BBSchemeQueryAnswer(kFirstTwin, q, a); }
bool SecondTwinQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** a) { return BadBlockMgr::BBSchemeQueryAnswer(kSecondTwin, q, a); }

// An entry that gives its ID but no name.
constexpr uint32_t kNamelessId = 0x7D000001;
// On a refused question *a keeps its old value. The ID itself travels in the pointer's bits; there
// is no object behind that pointer.
bool NamelessQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** a) {
    if (q != BadBlockMgr::BBQ_UNIQUE_ID) return false;
    *a = reinterpret_cast<void*>(static_cast<uintptr_t>(kNamelessId));
    return true;
}
// An entry whose construct function is missing.
constexpr uint32_t kNoCtorId = 0x7D000002;
// Name and ID are answered as usual, so the lookup succeeds and the failure shows only when the
// scheme is to be built.
constexpr BadBlockMgr::BBSchemeRecord kNoCtor{"Nameless ctor", kNoCtorId, "..\\BBMgr_NoCtor", nullptr};
bool NoCtorQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** a) { return BadBlockMgr::BBSchemeQueryAnswer(kNoCtor, q, a); }

// Dummy entries N = 0..255: name "Dummy scheme N", ID 0x7F000000 + N.
constexpr uint32_t kDummyBase = 0x7F000000;
// Each n owns a static row, so the pointer kept in a record stays valid. The longest text, "Dummy
// scheme 255", needs 17 bytes with its terminator and fits the 24. n must stay within 0..255.
const char* DummyName(int n) {
    static char names[256][24];
    std::snprintf(names[n], sizeof names[n], "Dummy scheme %d", n);
    return names[n];
}
// One instantiation per N gives each dummy its own function address and its own record, which is
// built on the first query.
template <int N>
bool DummyQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** a) {
    static const BadBlockMgr::BBSchemeRecord rec{DummyName(N), kDummyBase + N, "..\\BBMgr_Dummy", &PlainScheme::Construct};
    return BadBlockMgr::BBSchemeQueryAnswer(rec, q, a);
}
// Element n of the array is DummyQuery<n>, so an index into the table also gives the name and ID
// of the entry.
template <int... N>
constexpr std::array<BadBlockMgr::BB_QUERY_FP, sizeof...(N)> DummyTable(std::integer_sequence<int, N...>) {
    return {&DummyQuery<N>...};
}
const auto kDummies = DummyTable(std::make_integer_sequence<int, 256>{});

// RecordPiece copies the text, so the pieces can still be checked after printing has ended.
std::vector<std::string> g_pieces;
void RecordPiece(const char* text) { g_pieces.emplace_back(text); }

}  // namespace

class RegistryTest : public BbmTest {
protected:
    // The tests count from guard.Count() rather than from a fixed number, so registering another
    // scheme elsewhere doesn't break them.
    RegistryGuard guard;
};

TEST_F(RegistryTest, BuildsTheSchemeTheSettingNames) {
    host.SetSetting("Bad block handling type", 0x0);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    auto* none = Keep<BadBlockMgr>(BadBlockMgr::Construct(&p, nullptr));
    ASSERT_NE(none, nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_None*>(none), nullptr);
    // The first cast would also succeed for a class derived from BBMgr_None, so this one rules out
    // the ignoring scheme.
    EXPECT_EQ(dynamic_cast<BBMgr_None_IgnoreBB*>(none), nullptr);

    // Another setting name chosen by the caller.
    host.SetSetting("Inner scheme", 0x111);
    // The default setting still holds 0x0 here, so a factory that disregarded the name passed in
    // would build None and fail the check.
    auto* ignore = Keep<BadBlockMgr>(BadBlockMgr::Construct(&p, "Inner scheme"));
    EXPECT_NE(dynamic_cast<BBMgr_None_IgnoreBB*>(ignore), nullptr);

    EXPECT_EQ(host.EventLog(), (std::vector<std::string>{"Bad blocking scheme = None", "Bad blocking scheme = None_IgnoreBB"}));
    EXPECT_TRUE(host.Errors().empty()) << ::testing::PrintToString(ErrorTexts());
    // Both schemes are still alive at this point, and each accounts for one arena block.
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arenaBlocksBefore + 2);
}

TEST_F(RegistryTest, FactoryErrorsAnswerNull) {
    // AddBBScheme returns the new number of entries. The last two rows below need both entries,
    // hence ASSERT.
    ASSERT_EQ(BadBlockMgr::AddBBScheme(&NamelessQuery), guard.Count() + 1);
    ASSERT_EQ(BadBlockMgr::AddBBScheme(&NoCtorQuery), guard.Count() + 2);
    struct Row {
        const char* key;     // nullptr = "Bad block handling type"
        bool set;
        uint32_t value;
        const char* text;
    };
    // The expected texts show the ID in uppercase hexadecimal without padding, such as 0xAB and
    // 0x133.
    const Row rows[] = {
        {nullptr, false, 0, "Missing parameter: Bad block handling type"},
        {"Other key", false, 0, "Missing parameter: Other key"},
        {nullptr, true, 0x133, "Unsupported Bad block handling type ID=0x133"},
        {nullptr, true, 0xAB, "Unsupported Bad block handling type ID=0xAB"},
        {"Other key", true, 0x7FFFFFFE, "Unsupported Other key ID=0x7FFFFFFE"},
        {nullptr, true, kNamelessId, "Error querying BadBlocking Scheme"},
        {nullptr, true, kNoCtorId, "Error constructing BadBlocking Scheme"},
    };
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const std::string name = r.key != nullptr ? r.key : "Bad block handling type";
        // Both settings and the logs are cleared for each row, so a value or an error from the row
        // before can't satisfy this one.
        host.ClearSetting("Bad block handling type");
        host.ClearSetting("Other key");
        if (r.set) host.SetSetting(name, r.value);
        host.ClearLogs();
        EXPECT_EQ(BadBlockMgr::Construct(&p, r.key), nullptr);
        const auto errors = host.Errors();
        // Exactly one error is wanted, and stopping here keeps errors[0] from being read out of an
        // empty list.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 553u);
        EXPECT_EQ(errors[0].file, "BadBlockMgr");
        EXPECT_EQ(errors[0].text, r.text);
    }
    // The scheme is named in the event log before its construction fails.
    EXPECT_EQ(host.EventLog(), std::vector<std::string>{"Bad blocking scheme = Nameless ctor"});
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arenaBlocksBefore);
}

TEST_F(RegistryTest, MissingParamsOrQueryFunctionAreRefused) {
    // The setting is valid, so the refusal can only come from the null parameters.
    host.SetSetting("Bad block handling type", 0x0);
    EXPECT_EQ(BadBlockMgr::Construct(nullptr, nullptr), nullptr);
    // ErrorTexts puts the error code in front of the text, here code 32.
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"32 assert failed: params != NULL"});
    EXPECT_TRUE(host.EventLog().empty());
    EXPECT_EQ(theLM_Phapi.ArenaBlocksLive(), arenaBlocksBefore);

    SimProgrammer::ClearConsole();
    // A null function is refused without a console message, unlike the entry that finds the
    // registry full.
    EXPECT_EQ(BadBlockMgr::AddBBScheme(nullptr), -1);
    EXPECT_EQ(BadBlockMgr::BBSchemeCount(), guard.Count());
    EXPECT_EQ(Console(), "");
    // The registry still builds what the setting names.
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    EXPECT_NE(Keep<BBMgr_None>(BadBlockMgr::Construct(&p, nullptr)), nullptr);
}

TEST_F(RegistryTest, FirstRegisteredOfTwoWithOneIdWins) {
    // The order of these two calls decides the outcome, because both entries answer the same ID.
    ASSERT_EQ(BadBlockMgr::AddBBScheme(&FirstTwinQuery), guard.Count() + 1);
    ASSERT_EQ(BadBlockMgr::AddBBScheme(&SecondTwinQuery), guard.Count() + 2);

    BadBlockMgr::BB_QUERY_FP q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kTwinId, &q));
    // The function address is compared because the ID alone would fit either twin.
    EXPECT_EQ(q, &FirstTwinQuery);
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "First twin");

    g_firstBuilt = g_secondBuilt = 0;
    host.SetSetting("Bad block handling type", kTwinId);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    EXPECT_NE(Keep<PlainScheme>(BadBlockMgr::Construct(&p, nullptr)), nullptr);
    EXPECT_EQ(g_firstBuilt, 1);
    EXPECT_EQ(g_secondBuilt, 0);
    EXPECT_EQ(host.EventLog(), std::vector<std::string>{"Bad blocking scheme = First twin"});

    // Unknown IDs answer false and a null function.
    q = &FirstTwinQuery;
    // q starts out non-null, so the null checked next must have been written by the failed lookup.
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x7E0000FF, &q));
    EXPECT_EQ(q, nullptr);
}

TEST_F(RegistryTest, QueryHelpersRefuseWhatIsNotAnswered) {
    // The sentinel shows that a refused query leaves the caller's pointer alone.
    const char* name = "unchanged";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&NamelessQuery, &name));
    EXPECT_STREQ(name, "unchanged");
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(nullptr, &name));

    BadBlockMgr* out = nullptr;
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    // The first entry answers with a null construct function and the second doesn't answer the
    // question at all; both must end in false with out still null.
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&NoCtorQuery, &p, &out));
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&NamelessQuery, &p, &out));
    EXPECT_EQ(out, nullptr);

    // Questions beyond the four answer false.
    void* answer = nullptr;
    EXPECT_FALSE(FirstTwinQuery(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &answer));
}

TEST_F(RegistryTest, FullRegistryRefusesThe257th) {
    int count = guard.Count();
    // Filling starts from what is already registered, so dummy n lands at index guard.Count() + n.
    for (int n = 0; count < BadBlockMgr::kMaxSchemes; ++n) {
        ASSERT_EQ(BadBlockMgr::AddBBScheme(kDummies[n]), count + 1);
        ++count;
    }
    SimProgrammer::ClearConsole();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&FirstTwinQuery), -1);
    EXPECT_EQ(BadBlockMgr::BBSchemeCount(), 256);
    // With 10 entries at the start, for example, index 255 would hold dummy 245. The refused entry
    // must not have replaced it.
    EXPECT_EQ(BadBlockMgr::BBSchemeAt(255), kDummies[255 - guard.Count()]);
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(kTwinId, nullptr));
    EXPECT_EQ(Console(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
}

TEST_F(RegistryTest, PrintedListHasOneLinePerSchemeSortedById) {
    SimProgrammer::ClearConsole();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), guard.Count());
    const std::string text = Console();
    // rfind with position 0 matches only at the start of the text.
    EXPECT_EQ(text.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
    // Name padded to 30, a tab, the ID in at least two digits, the file padded to 20.
    const std::string noneLine =
        "\n    None" + std::string(26, ' ') + "\tID=0x 0  FileName=..\\BBMgr_None" + std::string(7, ' ') + "\n";
    // "None" and 26 blanks make 30 characters, the file name's 13 and 7 blanks make 20, and the ID
    // 0 is padded with a blank to two places.
    EXPECT_NE(text.find(noneLine), std::string::npos);
    // The file name here has 22 characters: the width of 20 is a minimum and doesn't cut it.
    EXPECT_NE(text.find("\n    None_IgnoreBB                 \tID=0x111  FileName=..\\BBMgr_None_IgnoreBB\n"),
              std::string::npos);
    EXPECT_LT(text.find("ID=0x 0 "), text.find("ID=0x111 "));
}

TEST_F(RegistryTest, LongListIsPrintedInWholeLinePieces) {
    // Dummies registered in descending ID order are printed in ascending order.
    for (int n = 59; n >= 0; --n) ASSERT_GT(BadBlockMgr::AddBBScheme(kDummies[n]), 0);
    ASSERT_EQ(BadBlockMgr::AddBBScheme(&NamelessQuery), guard.Count() + 61);

    g_pieces.clear();
    // The sink must be taken out again after the call, or later console output would keep landing
    // in g_pieces.
    ConsoleSinkSet(&RecordPiece);  // one entry per console write
    const int count = BadBlockMgr::GetAllBBSchemes();
    ConsoleSinkSet(nullptr);
    EXPECT_EQ(count, guard.Count() + 61);

    std::string all;
    for (const std::string& piece : g_pieces) {
        // A piece of at most 999 characters that ends in a newline can't have split a line.
        EXPECT_LE(piece.size(), 999u);
        EXPECT_EQ(piece.back(), '\n');
        all += piece;
    }
    // Sixty dummy lines of 80 characters are 4800, which takes at least five pieces of 999, so the
    // bound of three leaves room.
    EXPECT_GE(g_pieces.size(), 3u);  // more than 60 lines of 80 characters
    EXPECT_EQ(all.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
    const std::string dummyLine = "\n    Dummy scheme 7" + std::string(16, ' ') +
                                  "\tID=0x7F000007  FileName=..\\BBMgr_Dummy" + std::string(6, ' ') + "\n";
    EXPECT_NE(all.find(dummyLine), std::string::npos);
    // The entry without a name has its own line, in the place of its ID.
    EXPECT_NE(all.find("\nError querying BadBlocking Scheme\n"), std::string::npos);
    // The nameless entry was registered last, but its ID 0x7D000001 is below 0x7F000000, so it is
    // printed before the dummies.
    EXPECT_LT(all.find("Error querying BadBlocking Scheme\n"), all.find("Dummy scheme 0 "));

    // One line per entry, IDs ascending.
    size_t lines = 0;
    unsigned long previous = 0;
    // The walk begins after the heading line, so lines counts entries only.
    for (size_t pos = all.find('\n') + 1; pos < all.size(); pos = all.find('\n', pos) + 1) {
        ++lines;
        const size_t id = all.find("ID=0x", pos);
        // The search can run on into a later line. A hit beyond this line's end means that this
        // line has no ID, as with the nameless entry, which is counted but not compared.
        if (id == std::string::npos || id > all.find('\n', pos)) continue;
        // The 5 skips "ID=0x". strtoul passes over the blank in a padded ID such as "ID=0x 0".
        const unsigned long value = std::strtoul(all.c_str() + id + 5, nullptr, 16);
        EXPECT_GE(value, previous);
        previous = value;
    }
    EXPECT_EQ(lines, static_cast<size_t>(count));
}
