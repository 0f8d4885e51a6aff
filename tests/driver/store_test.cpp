#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/language.h"
#include "langfile/langfile.h"
#include "support/support.h"

namespace {

// The store is process-wide: each test starts and ends with all three slots free.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    for (LanguageHandle h = 1; h <= 3; ++h) {
      ASSERT_EQ(LangCheck(TestContext(), h), kBadLanguage)
          << "slot " << h << " left in use by another test";
    }
  }
  void TearDown() override {
    for (LanguageHandle h = 1; h <= 3; ++h) LangFree(TestContext(), h);
  }
};

TEST_F(Store, InvalidHandles) {
  for (LanguageHandle h : {0, 4, -1, 5, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(LangCheck(TestContext(), h), kBadLanguage) << h;
    EXPECT_EQ(LangGet(TestContext(), h), nullptr) << h;
    EXPECT_EQ(LangFree(TestContext(), h), kBadLanguage) << h;
  }
  // Valid numbers whose slots are free are not valid handles either.
  for (LanguageHandle h : {1, 2, 3}) {
    EXPECT_EQ(LangCheck(TestContext(), h), kBadLanguage) << h;
    EXPECT_EQ(LangGet(TestContext(), h), nullptr) << h;
  }
}

TEST_F(Store, ThreeSlotsThenTwenty) {
  LanguageHandle h[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(LangNew(TestContext(), h[i]), kOk);
    EXPECT_EQ(h[i], i + 1);
    EXPECT_EQ(LangCheck(TestContext(), h[i]), kOk);
    ASSERT_NE(LangGet(TestContext(), h[i]), nullptr);
    EXPECT_TRUE(ClearedRecord(*LangGet(TestContext(), h[i])));
  }
  EXPECT_NE(LangGet(TestContext(), 1), LangGet(TestContext(), 2));
  EXPECT_NE(LangGet(TestContext(), 2), LangGet(TestContext(), 3));
  LanguageHandle fourth = 77;
  EXPECT_EQ(LangNew(TestContext(), fourth), kTooManyLanguages);
  EXPECT_EQ(fourth, 77);  // left unchanged
  for (LanguageHandle x : {1, 2, 3}) EXPECT_EQ(LangCheck(TestContext(), x), kOk);
}

TEST_F(Store, ReleasedSlotIsReusedFirstWithAClearedRecord) {
  LanguageHandle h1, h2, h3;
  ASSERT_EQ(LangNew(TestContext(), h1), kOk);
  ASSERT_EQ(LangNew(TestContext(), h2), kOk);
  ASSERT_EQ(LangNew(TestContext(), h3), kOk);
  ASSERT_EQ(h2, 2);

  // Fill slot 2 with configuration, names and tables.
  Language& l = *LangGet(TestContext(), h2);
  l.Lookahead = 3;
  l.Terminals.Max = 4;
  l.OutTerms.Max = 2;
  l.Keywords.Max = 2;
  l.SymbNodes.Max = 3;
  l.CharDelim = '\'';
  strcpy(l.Name, "dirty");
  int32_t code;
  ASSERT_EQ(TermNew(l, "a", code), kOk);
  ASSERT_EQ(OutTNew(l, "o", code), kOk);
  ASSERT_EQ(OutTNewShape(l, 1, "shape"), kOk);
  ASSERT_EQ(KwdNew(l, "kw", 1), kOk);
  ASSERT_EQ(SymbNewShape(l, "<=", 1), kOk);
  l.StartCode = 9;

  EXPECT_EQ(LangFree(TestContext(), h2), kOk);
  EXPECT_EQ(LangCheck(TestContext(), 2), kBadLanguage);
  EXPECT_EQ(LangGet(TestContext(), 2), nullptr);
  EXPECT_EQ(LangFree(TestContext(), 2), kBadLanguage);  // a second release
  EXPECT_EQ(LangCheck(TestContext(), 1), kOk);
  EXPECT_EQ(LangCheck(TestContext(), 3), kOk);

  LanguageHandle again = 0;
  ASSERT_EQ(LangNew(TestContext(), again), kOk);
  EXPECT_EQ(again, 2);
  ASSERT_NE(LangGet(TestContext(), again), nullptr);
  EXPECT_TRUE(ClearedRecord(*LangGet(TestContext(), again)));
  EXPECT_EQ(LangGet(TestContext(), again)->Terminals.Entries, nullptr);
  EXPECT_EQ(LangGet(TestContext(), again)->Terminals.Max, 0);

  // After freeing 1 and 2, the lowest free slot comes first.
  EXPECT_EQ(LangFree(TestContext(), 1), kOk);
  EXPECT_EQ(LangFree(TestContext(), 2), kOk);
  LanguageHandle next = 0;
  ASSERT_EQ(LangNew(TestContext(), next), kOk);
  EXPECT_EQ(next, 1);
}

TEST_F(Store, CheckRef) {
  EXPECT_EQ(LangCheckRef(nullptr), kNotAllocated);
  LanguageHandle h1, h2;
  ASSERT_EQ(LangNew(TestContext(), h1), kOk);
  ASSERT_EQ(LangNew(TestContext(), h2), kOk);
  Language* l1 = LangGet(TestContext(), h1);
  Language* l2 = LangGet(TestContext(), h2);
  EXPECT_EQ(LangCheckRef(l1), kOk);
  EXPECT_EQ(LangCheckRef(l2), kOk);
  ASSERT_EQ(LangFree(TestContext(), h1), kOk);
  EXPECT_EQ(LangCheckRef(l1), kBadLanguage);  // the slot that holds it is free
  EXPECT_EQ(LangCheckRef(l2), kOk);
  Language outside{};
  EXPECT_EQ(LangCheckRef(&outside), kBadLanguage);  // held by no slot
}

// A new record has every capacity at 0: every add fails with its table's capacity code and no
// storage is made.
TEST_F(Store, NewRecordAcceptsNoEntry) {
  LanguageHandle h;
  ASSERT_EQ(LangNew(TestContext(), h), kOk);
  Language& l = *LangGet(TestContext(), h);
  int32_t code = -5;
  EXPECT_EQ(TermNew(l, "t", code), kTooManyTerminals);
  EXPECT_EQ(NontNew(l, "n", code), kTooManyNonterminals);
  EXPECT_EQ(OutTNew(l, "o", code), kTooManyOutTerms);
  EXPECT_EQ(SemANew(l, "a", code), kTooManyActions);
  EXPECT_EQ(code, -5);
  EXPECT_EQ(KwdNew(l, "k", 1), kTooManyKeywords);
  int32_t node = -5;
  EXPECT_EQ(SymbNew(l, node), kTooManySymbNodes);
  EXPECT_EQ(node, -5);
  EXPECT_TRUE(ClearedRecord(l));
}

// A capacity of 3 accepts exactly entries 1, 2 and 3; the fourth add fails and Last stays 3.
TEST_F(Store, CapacityThreeAcceptsThree) {
  LanguageHandle h;
  ASSERT_EQ(LangNew(TestContext(), h), kOk);
  Language& l = *LangGet(TestContext(), h);
  l.Terminals.Max = l.Nonterminals.Max = l.OutTerms.Max = l.Actions.Max = 3;
  l.Keywords.Max = l.SymbNodes.Max = 3;

  struct NameTable {
    const char* Label;
    Status (*New)(Language&, const char*, int32_t&);
    int32_t* Last;
    Status Full;
  };
  const NameTable tables[] = {
      {"terminals", TermNew, &l.Terminals.Last, kTooManyTerminals},
      {"nonterminals", NontNew, &l.Nonterminals.Last, kTooManyNonterminals},
      {"output terminals", OutTNew, &l.OutTerms.Last, kTooManyOutTerms},
      {"actions", SemANew, &l.Actions.Last, kTooManyActions},
  };
  const char* names[] = {"one", "two", "three", "four"};
  for (const NameTable& t : tables) {
    for (int i = 0; i < 3; ++i) {
      int32_t code = 0;
      EXPECT_EQ(t.New(l, names[i], code), kOk) << t.Label << " " << i;
      EXPECT_EQ(code, i + 1) << t.Label;
    }
    int32_t code = 0;
    EXPECT_EQ(t.New(l, names[3], code), t.Full) << t.Label;
    EXPECT_EQ(*t.Last, 3) << t.Label;
  }

  for (int i = 0; i < 3; ++i) EXPECT_EQ(KwdNew(l, names[i], 1), kOk) << i;
  EXPECT_EQ(KwdNew(l, names[3], 1), kTooManyKeywords);
  EXPECT_EQ(l.Keywords.Last, 3);

  for (int i = 0; i < 3; ++i) {
    int32_t node = 0;
    EXPECT_EQ(SymbNew(l, node), kOk);
    EXPECT_EQ(node, i + 1);
  }
  int32_t node = 0;
  EXPECT_EQ(SymbNew(l, node), kTooManySymbNodes);
  EXPECT_EQ(node, 0);
  EXPECT_EQ(l.SymbNodes.Last, 3);
}

// Storage is made for entries 0 to Max, zeroed, at the first add; it does not move later.
TEST_F(Store, StorageMadeAtFirstEntry) {
  LanguageHandle h;
  ASSERT_EQ(LangNew(TestContext(), h), kOk);
  Language& l = *LangGet(TestContext(), h);
  l.Terminals.Max = 5;
  EXPECT_FALSE(l.Terminals.Exists());
  int32_t code;
  ASSERT_EQ(TermNew(l, "a", code), kOk);
  ASSERT_TRUE(l.Terminals.Exists());
  TermEntry* first = l.Terminals.Entries;
  for (int32_t i = 2; i <= 5; ++i) {
    EXPECT_EQ(l.Terminals[i].Name[0], '\0') << i;
  }
  ASSERT_EQ(TermNew(l, "b", code), kOk);
  EXPECT_EQ(l.Terminals.Entries, first);
}

}  // namespace

// The key index answers as the walk from Last down does: the highest entry whose first `len`
// characters equal the key. The table here is built by hand, with repeated keys (which the
// name tables never hold) so that "the highest" is tested too, and is then cut back and
// replaced, as the index must notice.
TEST(KeyIndex, AnswersAsTheWalkFromLastDown) {
  struct Keyed {
    int32_t Pad;
    char Key[8];
  };
  constexpr size_t kLen = 5;  // keys compare over five characters
  std::vector<Keyed> store(3001, Keyed{});
  Table<Keyed> t{};
  t.Entries = store.data();
  t.Max = 3000;
  auto walk = [&](const char* key) {
    int32_t i = t.Last;
    while (i > 0 && strncmp(t[i].Key, key, kLen) != 0) --i;
    return i;
  };
  // Five characters each; entries i and i + 2991 have the same key.
  auto keyOf = [](int v, char* out) { snprintf(out, 8, "%c%04d", 'a' + v % 3, v % 997); };
  char key[8];
  char probe[16];
  for (int32_t i = 1; i <= 3000; ++i) {
    keyOf(i, key);
    memcpy(t[i].Key, key, sizeof key);
    t.Last = i;
    if (i % 97 != 0 && i > 40) continue;  // check now and then, and often while small
    for (int v = 0; v < 1200; v += 7) {
      keyOf(v, probe);
      if (v % 2 == 0) strcat(probe, "zz");  // longer than kLen: only the first five count
      ASSERT_EQ(KeyFind(t, offsetof(Keyed, Key), probe, kLen), walk(probe))
          << "key " << probe << " with " << i << " entries";
    }
  }
  for (int v = 0; v < 3000; ++v) {
    keyOf(v, probe);
    strcat(probe, v % 2 == 0 ? "zz" : "");
    ASSERT_EQ(KeyFind(t, offsetof(Keyed, Key), probe, kLen), walk(probe)) << "key " << probe;
  }
  keyOf(5, key);
  EXPECT_EQ(KeyFind(t, offsetof(Keyed, Key), key, kLen), 2996);  // the later of the two
  EXPECT_EQ(KeyFind(t, offsetof(Keyed, Key), "none", kLen), 0);
  EXPECT_EQ(KeyFind(t, offsetof(Keyed, Key), "", kLen), 0);

  // Fewer entries than were indexed: entries above Last are not found.
  t.Last = 500;
  keyOf(2000, key);
  EXPECT_EQ(KeyFind(t, offsetof(Keyed, Key), key, kLen), walk(key));
  EXPECT_LE(KeyFind(t, offsetof(Keyed, Key), key, kLen), 500);

  // Other storage under the same table: the index is made again from it.
  std::vector<Keyed> other(3001, Keyed{});
  for (int32_t i = 1; i <= 3000; ++i) snprintf(other[i].Key, 8, "k%d", i);
  t.Entries = other.data();
  t.Last = 3000;
  EXPECT_EQ(KeyFind(t, offsetof(Keyed, Key), "k1234", kLen), 1234);
  keyOf(7, key);
  EXPECT_EQ(KeyFind(t, offsetof(Keyed, Key), key, kLen), 0);
  KeyIndexFree(t.Index);
}
