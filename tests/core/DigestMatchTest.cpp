// Digest entries are sorted and grouped by their first four bytes: entries that share those bytes but
// differ later must never take each other's files, in the verification, a drop or the search's lookup.
#include "platform/Hashing.h"
#include "support/FormHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tv {
namespace {

using test::FormHarness;

ContentKey Sha256(const std::string& s) {
    return DigestOf(HashAlgorithm::Sha256, s.data(), s.size());
}

// The digest of `s` with its last byte changed: the same first four bytes, another content.
ContentKey Twin(const std::string& s) {
    ContentKey k = Sha256(s);
    k.Bytes[k.Size() - 1] ^= 0x5A;
    return k;
}

TEST(DigestKeys, CarriesComparesTheWholeDigestAndItsAlgorithm) {
    TEntryTable t;
    t.MakeRoom(0);
    const ContentKey k = Sha256("alpha");
    t.SetKey(0, k);
    ContentKey md5Bytes = k;
    md5Bytes.Algorithm = HashAlgorithm::Md5; // the same first sixteen bytes named as another algorithm
    EXPECT_TRUE(t.Carries(t[0], k));
    EXPECT_FALSE(t.Carries(t[0], Twin("alpha")));
    EXPECT_FALSE(t.Carries(t[0], md5Bytes));
    EXPECT_FALSE(t.Carries(t[0], ContentKey::OfCrc(k.Prefix())));
    EXPECT_EQ(t.KeyOf(0), k);
}

// Digests of one length are found by their slot's number; a digest of another length makes the store keep
// every place from then on. Either way each slot gives back its own digest, across blocks, in a copy, and
// none in a table moved from.
TEST(DigestKeys, EverySlotKeepsItsDigestWhenLengthsChangePartWay) {
    for (const int mixedFrom : {-1, 0, 1, 1926, 1927, 2500}) {
        TEntryTable t;
        std::vector<ContentKey> keys;
        for (int i = 0; i < 5000; ++i) {
            const std::string content = "content " + std::to_string(i);
            keys.push_back(mixedFrom >= 0 && i >= mixedFrom && i % 3 == 0 ? DigestOf(HashAlgorithm::Md5, content.data(), content.size())
                                                                            : Sha256(content));
            t.MakeRoom(i);
            t.SetKey(i, keys.back());
        }
        const TEntryTable copy = t;
        int wrong = 0;
        for (int i = 0; i < 5000; ++i)
            if (!(t.KeyOf(i) == keys[static_cast<std::size_t>(i)]) || !(copy.KeyOf(i) == keys[static_cast<std::size_t>(i)])) ++wrong;
        EXPECT_EQ(wrong, 0) << "digests of another length from " << mixedFrom;
        TEntryTable moved = std::move(t);
        EXPECT_TRUE(moved.KeyOf(4999) == keys.back());
        t.ForgetNames();
        t.MakeRoom(0);
        t.SetKey(0, keys[1]);
        EXPECT_TRUE(t.KeyOf(0) == keys[1]) << "a table moved from starts again from nothing";
    }
}

struct Case {
    const char* Title;
    std::vector<std::pair<std::string, std::string>> Files;       // on disk
    std::vector<std::tuple<std::string, std::string, bool>> Keys; // entry name, content, twin of it
    std::vector<std::string> Rows;                                // after the verification
};

class DigestPrefixes : public ::testing::TestWithParam<std::tuple<Case, bool, bool>> {};

TEST_P(DigestPrefixes, EntriesSharingFirstBytesKeepTheirOwnFiles) {
    const auto& [c, sizes, padded] = GetParam();
    FormHarness h;
    for (const auto& [name, content] : c.Files)
        h.dir.Write(name, content);
    for (const auto& [name, content, twin] : c.Keys)
        h.form.AppendEntry(name, sizes ? static_cast<std::int64_t>(content.size()) : NoSize,
                           twin ? Twin(content) : Sha256(content));
    // Many more entries, each alone under its first bytes, as in a large list where few share them.
    constexpr int pads = 40;
    for (int i = 0; padded && i < pads; ++i) {
        const std::string name = "pad" + std::to_string(i) + ".bin", content = "padding " + std::to_string(i);
        h.dir.Write(name, content);
        h.form.AppendEntry(name, sizes ? static_cast<std::int64_t>(content.size()) : NoSize, Sha256(content));
    }
    h.form.SetListAlgorithms(HashAlgorithm::Sha256, HashAlgorithm::Sha256);
    h.form.ListPath = h.dir / "list.sha256";
    h.form.BaseFolder = h.dir.Path();
    h.form.ListHasSizes = sizes;
    h.form.RunCommand([&] { h.form.VerifyEntries(); }, true);
    std::vector<std::string> rows = h.Rows();
    const auto intactPads = std::erase_if(rows, [](const std::string& r) { return r.rfind("○ pad", 0) == 0; });
    EXPECT_EQ(intactPads, padded ? std::size_t{pads} : 0u) << c.Title;
    EXPECT_EQ(rows, c.Rows) << c.Title;
    EXPECT_TRUE(h.ui.DuplicateQuestions.empty()) << c.Title;
    EXPECT_TRUE(h.form.CrcList.Item(0).SubItem(1).size() == 64) << "the column shows the whole digest";
}

const Case Cases[] = {
    {"own files, the twin's own file carries the other's content",
     {{"a.bin", "alpha"}, {"b.bin", "alpha"}},
     {{"a.bin", "alpha", false}, {"b.bin", "alpha", true}},
     {"○ a.bin", "× b.bin"}},
    {"the twin is missing: the other's file is not its same file",
     {{"a.bin", "alpha"}},
     {{"a.bin", "alpha", false}, {"b.bin", "alpha", true}},
     {"○ a.bin", "－ b.bin"}},
    {"a copy under another name serves the entry it carries, not the twin",
     {{"copy.bin", "alpha"}},
     {{"a.bin", "alpha", false}, {"b.bin", "alpha", true}},
     {"！ a.bin", "－ b.bin"}},
    {"the twin's entry first in the listing changes nothing",
     {{"x.bin", "alpha"}, {"y.bin", "beta"}},
     {{"y.bin", "alpha", true}, {"x.bin", "alpha", false}, {"z.bin", "beta", false}},
     {"○ x.bin", "× y.bin", "！ z.bin"}},
};

INSTANTIATE_TEST_SUITE_P(, DigestPrefixes, ::testing::Combine(::testing::ValuesIn(Cases), ::testing::Bool(), ::testing::Bool()));

// In a large list nearly every entry is alone under its first bytes, and the scan finds an entry's group
// from the few that share theirs. A found entry that shares them must count in its own group: the next
// group's entry, whose content lies under another name, is still looked for.
TEST(DigestGroups, TheGroupAfterTwinsStillTakesItsCopy) {
    const std::uint32_t alpha = Sha256("alpha").Prefix();
    std::vector<std::uint32_t> pads;
    for (int i = 0; i < 40; ++i)
        pads.push_back(Sha256("padding " + std::to_string(i)).Prefix());
    // A content whose first bytes come next after alpha's among all entries.
    std::string gamma;
    for (int i = 0; gamma.empty(); ++i) {
        const std::string c = "gamma " + std::to_string(i);
        const std::uint32_t p = Sha256(c).Prefix();
        if (p > alpha && std::none_of(pads.begin(), pads.end(), [&](std::uint32_t q) { return q > alpha && q <= p; }))
            gamma = c;
    }
    for (const bool twinFirst : {false, true}) {
        FormHarness h;
        h.dir.Write("a.bin", "alpha");
        h.dir.Write("elsewhere.bin", gamma);
        if (twinFirst) h.form.AppendEntry("b.bin", NoSize, Twin("alpha"));
        h.form.AppendEntry("a.bin", NoSize, Sha256("alpha"));
        if (!twinFirst) h.form.AppendEntry("b.bin", NoSize, Twin("alpha"));
        h.form.AppendEntry("c.bin", NoSize, Sha256(gamma));
        for (int i = 0; i < 40; ++i) {
            const std::string name = "pad" + std::to_string(i) + ".bin", content = "padding " + std::to_string(i);
            h.dir.Write(name, content);
            h.form.AppendEntry(name, NoSize, Sha256(content));
        }
        h.form.SetListAlgorithms(HashAlgorithm::Sha256, HashAlgorithm::Sha256);
        h.form.ListPath = h.dir / "list.sha256";
        h.form.BaseFolder = h.dir.Path();
        h.form.RunCommand([&] { h.form.VerifyEntries(); }, true);
        std::vector<std::string> rows = h.Rows();
        EXPECT_EQ(std::erase_if(rows, [](const std::string& r) { return r.rfind("○ pad", 0) == 0; }), 40u);
        EXPECT_EQ(rows, (std::vector<std::string>{"○ a.bin", "－ b.bin", "！ c.bin"})) << "twin first: " << twinFirst;
    }
}

TEST(DigestDrop, ADroppedFileServesOnlyTheEntryWhoseWholeDigestItCarries) {
    FormHarness h;
    h.form.AppendEntry("a.bin", NoSize, Sha256("alpha"));
    h.form.AppendEntry("b.bin", NoSize, Twin("alpha"));
    h.form.SetListAlgorithms(HashAlgorithm::Sha256, HashAlgorithm::Sha256);
    h.form.ListPath = h.dir / "list.sha256";
    h.form.BaseFolder = h.dir.Path();
    h.form.RunCommand([&] { h.form.VerifyEntries(); }, true);
    const std::string elsewhere = h.dir.Write("elsewhere/found.bin", "alpha");
    h.form.RunCommand([&] { h.form.FilesDropped({elsewhere}); }, true);
    EXPECT_EQ(h.Rows(), (std::vector<std::string>{"！ a.bin", "－ b.bin"}));
    EXPECT_EQ(h.Row("a.bin").SubItem(2), elsewhere);
}

} // namespace
} // namespace tv
