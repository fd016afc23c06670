// Damaged condition-order, trigger-history and open-trigger files: every valid record survives a
// load and the save after it, and a damaged file is kept aside, never lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_engine_test_support.h"
#include "client/trade/trade_account.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"

namespace {

using namespace engine_testing;

// Builds files of three records whose volumes 1, 2 and 3 serve as their identity, damages them in
// one of these ways and passes them through the real load and save functions. What survived is
// read from the raw bytes on disk, so the checks do not depend on the loader under test. A file
// from which something was dropped must also be found unchanged beside it with the ending .bad,
// and one message box must have told of it. Further tests cover leftover scratch files and saves
// that the disk refuses.
enum class Damage { kCutAtRecord, kCutInsideRecord, kExtraBytes, kWrongMagic, kDamagedRecord, kMagicOnly };

// One kind of damage with the outcome for all three files. The history has its own columns because
// firing adds a record and because it keeps a record that the order lists refuse.
struct DamageCase {
  const char* name;
  Damage damage;
  std::vector<int> listsAfter;    // record volumes of DEALLIST.SET and Pending.dat after load and save
  std::vector<int> historyAfter;  // of Dealed.dat after the next firing (volume 9)
  bool listsSetAside, historySetAside;
};

// A file cut exactly between records looks like a shorter complete one, and a bare magic like an
// empty one, so neither is set aside. Half a record, surplus bytes or an unknown magic can be
// noticed, and then the original is kept.
const DamageCase kCases[] = {
    {"cut at a record", Damage::kCutAtRecord, {1, 2}, {1, 2, 9}, false, false},
    {"cut inside a record", Damage::kCutInsideRecord, {1, 2}, {1, 2, 9}, true, true},
    {"extra bytes", Damage::kExtraBytes, {1, 2, 3}, {1, 2, 3, 9}, true, true},
    {"wrong magic", Damage::kWrongMagic, {}, {9}, true, true},
    // The history is only shown, never acted on: its records are kept as they are.
    {"a damaged record", Damage::kDamagedRecord, {1, 3}, {1, 2, 3, 9}, true, false},
    {"magic only", Damage::kMagicOnly, {}, {9}, false, false},
};

class AutomaticOrderFilesTest : public EngineTest {
 protected:
  // The condition orders are global, so orders left by an earlier test would change the counts
  // expected here.
  void SetUp() override {
    EngineTest::SetUp();
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
  }
  void TearDown() override {
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
    EngineTest::TearDown();
  }

  // The struct is zeroed and then copied out byte for byte, giving the record as it lies in the
  // file. An order triggered at the open needs no trigger price to be valid.
  static std::string ConditionRecord(int volume) {
    ConditionOrder_Save_14 r = {};
    std::snprintf(r.code, sizeof r.code, "%s", "cu2602");
    r.direction = '0';
    r.offsetFlag = '0';
    r.hedgeFlag = '1';
    r.triggerKind = kTriggerAtOpen;
    r.orderPriceKind = 1;
    r.volume = volume;
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
  }
  static std::string PendingRecord(int volume) {
    CKorlanOrderField o = {};
    std::snprintf(o.exchange, sizeof o.exchange, "%s", "SHFE");
    std::snprintf(o.code, sizeof o.code, "%s", "cu2602");
    // Each record gets its own order number, 10000001 for volume 1 and so on, so the three are
    // distinct orders.
    std::snprintf(o.orderNo, sizeof o.orderNo, "%d", 10000000 + volume);
    o.direction = '0';
    o.offsetFlag = '0';
    o.hedgeFlag = '1';
    o.status = 'p';
    o.submitStatus = '0';
    o.priceType = '1';
    o.volume = volume;
    return std::string(reinterpret_cast<const char*>(&o), sizeof o);
  }

  // Three records, damaged as told; the damaged record's field at garbleAt set to 'x'.
  static std::string Damaged(Damage d, const std::string& magic, std::string (*record)(int), size_t garbleAt) {
    // The wrong magic is as long as the real ones, six characters, so the records start at the
    // same place and only the magic differs.
    std::string file = d == Damage::kWrongMagic ? "QXZZ99" : magic;
    if (d == Damage::kMagicOnly) return file;
    const size_t size = record(1).size();
    for (int v = 1; v <= 3; ++v) {
      std::string r = record(v);
      // Only the middle record is garbled. Records before and after it must survive, which is why
      // the lists expect volumes 1 and 3.
      if (d == Damage::kDamagedRecord && v == 2) r[garbleAt] = 'x';
      file += r;
    }
    if (d == Damage::kCutAtRecord) file.resize(file.size() - size);
    // Half of the third record is lost, so two whole records remain, followed by a fragment.
    if (d == Damage::kCutInsideRecord) file.resize(file.size() - size / 2);
    // Fifty bytes are fewer than a 128-byte condition record, so they cannot pass for a fourth
    // one.
    if (d == Damage::kExtraBytes) file += std::string(50, '\x5a');
    return file;
  }

  // The volumes of a file's records, read at volumeAt of each.
  std::vector<int> Volumes(const char* name, size_t size, size_t volumeAt) {
    const std::string file = tree.ReadFile(InvestorRel(name));
    std::vector<int> volumes;
    // Reading starts behind the six-byte magic and stops when less than a whole record is left.
    // With two records of 128 bytes the file has 262 bytes, and the loop reads at 6 and 134.
    for (size_t at = 6; at + size <= file.size(); at += size) {
      int32_t v;
      // Copied and not read through a pointer, because a record behind a six-byte magic need not
      // be aligned for an int32_t.
      std::memcpy(&v, file.data() + at + volumeAt, sizeof v);
      volumes.push_back(v);
    }
    return volumes;
  }

  // The copy must equal the original byte for byte. The box count is exact, so Reset has to run
  // before each case, and a second message from the save after the load would fail here.
  void ExpectSetAside(const char* name, const std::string& original, bool setAside, const char* what) {
    const std::string aside = std::string(name) + ".bad";
    EXPECT_EQ(tree.Exists(InvestorRel(aside)), setAside) << what;
    if (setAside) {
      EXPECT_EQ(tree.ReadFile(InvestorRel(aside)), original) << what;
    }
    EXPECT_EQ(boxes.Boxes().size(), setAside ? 1u : 0u) << what;
  }
  void Reset(const char* name) {
    boxes.Clear();
    // The result is ignored, since in many cases there is no such file to remove.
    std::remove(tree.Path(InvestorRel(std::string(name) + ".bad")).c_str());
  }
};

TEST_F(AutomaticOrderFilesTest, ConditionOrderFile) {
  for (const DamageCase& c : kCases) {
    Reset("DEALLIST.SET");
    // The garbled field is the direction, which becomes x where the builder wrote 0.
    const std::string original =
        Damaged(c.damage, "QXDL30", ConditionRecord, offsetof(ConditionOrder_Save_14, direction));
    ASSERT_TRUE(tree.WriteFile(InvestorRel("DEALLIST.SET"), original));
    // The list is not cleared between the cases, so the counts also require that a load replaces
    // what was there. If it added instead, the second case would find four orders and not two.
    LoadConditionOrders(20261215);
    EXPECT_EQ(GetConditionOrders().GetCount(), static_cast<int>(c.listsAfter.size())) << c.name;
    SaveConditionOrders();
    EXPECT_EQ(tree.ReadFile(InvestorRel("DEALLIST.SET")).substr(0, 6), "QXDL30") << c.name;
    // The record size of 128 and the volume's place at byte 40 are written as numbers, so a change
    // to the layout of the saved file is noticed.
    EXPECT_EQ(Volumes("DEALLIST.SET", 128, 40), c.listsAfter) << c.name;
    ExpectSetAside("DEALLIST.SET", original, c.listsSetAside, c.name);
  }
}

TEST_F(AutomaticOrderFilesTest, OpenTriggerOrderFile) {
  for (const DamageCase& c : kCases) {
    Reset("Pending.dat");
    // These orders are loaded into the general order list of the account, so the previous case's
    // orders must go before the count means anything.
    GetTradeLists().orders.Clear();
    const std::string original =
        Damaged(c.damage, "QXPO03", PendingRecord, offsetof(CKorlanOrderField, status));
    ASSERT_TRUE(tree.WriteFile(InvestorRel("Pending.dat"), original));
    LoadOpenTriggerOrders();
    EXPECT_EQ(GetTradeLists().orders.GetCount(), static_cast<int>(c.listsAfter.size())) << c.name;
    SaveOpenTriggerOrders();
    EXPECT_EQ(tree.ReadFile(InvestorRel("Pending.dat")).substr(0, 6), "QXPO03") << c.name;
    EXPECT_EQ(Volumes("Pending.dat", sizeof(CKorlanOrderField), offsetof(CKorlanOrderField, volume)), c.listsAfter)
        << c.name;
    ExpectSetAside("Pending.dat", original, c.listsSetAside, c.name);
  }
}

// The history is not loaded directly: firing an order reads the file, adds the fired order and
// writes it back. The fired order has volume 9 and must come last, behind the records that
// survived.
TEST_F(AutomaticOrderFilesTest, TriggerHistoryFile) {
  for (const DamageCase& c : kCases) {
    Reset("Dealed.dat");
    const std::string original =
        Damaged(c.damage, "QXDD13", ConditionRecord, offsetof(ConditionOrder_Save_14, direction));
    ASSERT_TRUE(tree.WriteFile(InvestorRel("Dealed.dat"), original));
    ConditionOrder o = {};
    // The saved record is laid over the first 128 bytes of the order in memory. The instrument is
    // set separately because these bytes do not provide it.
    std::memcpy(static_cast<void*>(&o), ConditionRecord(9).data(), 128);
    o.stk = Stk(kCu);
    // The list is emptied so that the order added next is at index 0, the one fired below.
    GetConditionOrders().Clear();
    ASSERT_GE(GetConditionOrders().Add(o), 0);
    ASSERT_TRUE(FireConditionOrder(0, FindContractInfo("cu2602"))) << c.name;
    EXPECT_EQ(tree.ReadFile(InvestorRel("Dealed.dat")).substr(0, 6), "QXDD13") << c.name;
    EXPECT_EQ(Volumes("Dealed.dat", 128, 40), c.historyAfter) << c.name;
    ExpectSetAside("Dealed.dat", original, c.historySetAside, c.name);
  }
  // A file that cannot be read is set aside too, never written over.
  Reset("Dealed.dat");
  std::remove(tree.Path(InvestorRel("Dealed.dat")).c_str());
  // A folder under the file's name makes reading fail without any change of permissions. It can
  // only be made once the real file has been removed.
  ASSERT_TRUE(tree.MakeFolder(InvestorRel("Dealed.dat")));
  ConditionOrder o = {};
  std::memcpy(static_cast<void*>(&o), ConditionRecord(9).data(), 128);
  ASSERT_GE(GetConditionOrders().Add(o), 0);
  EXPECT_TRUE(FireConditionOrder(0, FindContractInfo("cu2602"))) << "the order still fires";
  EXPECT_TRUE(tree.Exists(InvestorRel("Dealed.dat.bad")));
}

}  // namespace

namespace {

// Scratch files of saves whose process died are removed when the files are next loaded; a live
// writer's, and anything not named like a scratch file, stay.
TEST_F(AutomaticOrderFilesTest, LoadsRemoveTheScratchFilesOfDeadSaves) {
  // The older naming holds the process id in hexadecimal. This process is running, so the file
  // counts as a live writer's and must stay.
  char own[32];
  std::snprintf(own, sizeof own, ".%08x-0001.tmp", static_cast<unsigned>(getpid()));
  const std::string dead = ".3ffffff0-0002.tmp";  // beyond any process id
  // The current naming: a leading dot, the process id and count in decimal.
  const std::string deadNow = ".999999999-2.tmp";  // beyond any process id
  // The same live process in the current naming, where the id is decimal and the name begins with
  // a dot.
  const std::string ownNow = "." + std::to_string(getpid()) + "-1.tmp";
  struct File {
    std::string name;
    bool stays;
  };
  const File files[] = {
      {"DEALLIST.SET" + dead, false},
      {"Dealed.dat" + dead, false},
      {"Pending.dat" + dead, false},
      {"stoporder/cu260221.sto" + dead, false},
      {"stoporder/cu260221.sto.0123456789ab.tmp", false},  // older naming, left long ago
      {"Pending.dat.0123456789ac.tmp", true},               // older naming, just written
      {"Pending.dat" + std::string(own), true},
      {"Pending.dat.notascratch.tmp", true},
      {"Pending.dat.bad", true},
      {".DEALLIST.SET" + deadNow, false},
      {".Dealed.dat" + deadNow, false},
      {".Pending.dat" + deadNow, false},
      {"stoporder/.cu260221.sto" + deadNow, false},
      {".Pending.dat" + ownNow, true},
  };
  for (const File& f : files) ASSERT_TRUE(tree.WriteFile(InvestorRel(f.name), "x")) << f.name;
  const std::string old = tree.Path(InvestorRel("stoporder/cu260221.sto.0123456789ab.tmp"));
  // Access and modification time are set to one second after the epoch. This name holds no process
  // id, so age is what separates it from the similar Pending.dat file, which was just written.
  struct timespec times[2] = {{1, 0}, {1, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  AddPosition("cu2602", kCu, '2', 1);
  // The three loads together must clear both folders. No history load is called, yet the leftovers
  // of Dealed.dat must be gone afterwards too.
  LoadStopOrders(20261215, true);
  LoadConditionOrders(20261215);
  LoadOpenTriggerOrders();
  for (const File& f : files) EXPECT_EQ(tree.Exists(InvestorRel(f.name)), f.stays) << f.name;
}

}  // namespace

namespace {

// A disk that keeps refusing the saves shows its box once; once a save works, the next failure
// is told again.
TEST_F(AutomaticOrderFilesTest, AFailingSaveIsToldOncePerFailure) {
  struct Case {
    const char* name;
    void (*save)();
  };
  const Case cases[] = {
      {"DEALLIST.SET", SaveConditionOrders},
      {"Pending.dat", SaveOpenTriggerOrders},
  };
  std::string posix;
  // The fault is matched against a POSIX path, so the Windows-style investor folder has to be
  // translated first.
  ASSERT_TRUE(kwin::MapPath(InvestorFile("").c_str(), posix));
  for (const Case& c : cases) {
    // A save that works comes first, so a failure remembered from before cannot swallow the first
    // message.
    c.save();
    boxes.Clear();
    kwin::testing::FileFaults faults;
    faults.createDeniedIn = posix;
    {
      // The disk refuses new files only while this object lives. Three failures in a row must give
      // a single box.
      kwin::testing::FileFaultScope scope(faults);
      c.save();
      c.save();
      c.save();
    }
    EXPECT_EQ(boxes.Boxes().size(), 1u) << c.name;
    // This save runs outside the fault and succeeds, which ends the run of failures. The next
    // refusal is therefore told again, making two boxes.
    c.save();
    {
      kwin::testing::FileFaultScope scope(faults);
      c.save();
    }
    EXPECT_EQ(boxes.Boxes().size(), 2u) << c.name;
  }
}

}  // namespace
