#include "tools/market_gen/gen_rng.h"
#include "tools/market_gen/gen_bonds.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace korlan::tools {
namespace {

constexpr size_t kMkInfoHead = 10, kMkInfoRecord = 1743, kTypeEntry = 53, kTypesAt = 43;
constexpr size_t kNameRecord = 55, kBondRecord = 117, kValueRecord = 59;

class Rng : public GenRng {
 public:
  explicit Rng(uint64_t seed) : GenRng(seed * 0xD1B54A32D192ED03ull + 0x8CB92BA72F3D8DD7ull) {}
};

void Put(std::vector<uint8_t>& out, size_t off, const void* v, size_t n) { std::memcpy(out.data() + off, v, n); }
template <typename T>
void PutLe(std::vector<uint8_t>& out, size_t off, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof v);  // the generator runs on little-endian hosts, as the terminal
  Put(out, off, b, sizeof b);
}
uint16_t U16(const std::vector<uint8_t>& in, size_t off) {
  return static_cast<uint16_t>(in[off] | in[off + 1] << 8);
}

bool ReadAll(const std::filesystem::path& p, std::vector<uint8_t>& out) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}
bool WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool IsBondTypeCode(unsigned code) { return code == 202 || code == 203 || code == 205 || code == 102; }

}  // namespace

bool GenerateBonds(uint32_t seed, const std::string& root, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  const std::filesystem::path base(root);
  std::vector<uint8_t> mkinfo;
  if (!ReadAll(base / "cfg" / "mkinfo.cfg", mkinfo) || mkinfo.size() < kMkInfoHead) return fail("no mkinfo.cfg");
  const size_t markets = U16(mkinfo, 8);
  if (mkinfo.size() < kMkInfoHead + markets * kMkInfoRecord) return fail("mkinfo.cfg is short");

  Rng rng(seed);
  std::vector<uint8_t> info, values;
  for (size_t m = 0; m < markets; ++m) {
    const size_t at = kMkInfoHead + m * kMkInfoRecord;
    const uint16_t id = U16(mkinfo, at);
    char shortName[10] = {};
    std::memcpy(shortName, &mkinfo[at + 24], 9);
    const size_t typeCount = std::min<size_t>(U16(mkinfo, at + 37), 32);
    std::vector<uint8_t> names;
    if (!ReadAll(base / "data" / shortName / "nametbl.qx", names)) continue;
    for (size_t row = 0; row + kNameRecord <= names.size(); row += kNameRecord) {
      const size_t type = names[row];
      if (type >= typeCount || !IsBondTypeCode(mkinfo[at + kTypesAt + type * kTypeEntry])) continue;
      const int n = static_cast<int>(row / kNameRecord);
      std::vector<uint8_t> r(kBondRecord, 0);
      PutLe<uint16_t>(r, 0, id);
      Put(r, 2, &names[row + 2], 21);
      // A spread of the three interest kinds, issued 2016-2024 and maturing 2027-2036.
      const uint8_t kind = static_cast<uint8_t>(n % 3 == 0 ? 0 : n % 3 == 1 ? 2 : 1);
      // Every fourth is issued on a 31st, so its coupons fall on the last day of shorter months.
      static const int kLongMonths[] = {1, 3, 5, 7, 8, 10, 12};
      const int issueYear = rng.Range(2016, 2024);
      const int month = n % 4 == 0 ? kLongMonths[rng.Range(0, 6)] : rng.Range(1, 12);
      const int day = n % 4 == 0 ? 31 : rng.Range(1, 28);
      const uint32_t valueDate = issueYear * 10000 + month * 100 + day;
      const uint32_t maturity = (issueYear + rng.Range(3, 12)) * 10000 + month * 100 + (day > 28 ? 28 : day);
      PutLe<uint32_t>(r, 91, valueDate);
      PutLe<uint32_t>(r, 95, maturity);
      PutLe<float>(r, 107, 100.0f);
      PutLe<float>(r, 111, kind == 0 ? 0.0f : static_cast<float>(rng.Range(150, 450)) / 100.0f);
      r[115] = kind;
      r[116] = kind == 2 ? static_cast<uint8_t>(rng.Range(1, 2)) : 0;
      info.insert(info.end(), r.begin(), r.end());

      std::vector<uint8_t> v(kValueRecord, 0);
      PutLe<uint16_t>(v, 0, id);
      Put(v, 2, &names[row + 2], 21);
      for (int k = 0; k < 9; ++k) PutLe<float>(v, 23 + k * 4, static_cast<float>(rng.Range(9000, 11000)) / 100.0f);
      values.insert(values.end(), v.begin(), v.end());
    }
  }
  if (!WriteAll(base / "cfg" / "BondsInfo.dat", info)) return fail("cannot write BondsInfo.dat");
  if (!WriteAll(base / "cfg" / "BondValue.dat", values)) return fail("cannot write BondValue.dat");
  return true;
}

}  // namespace korlan::tools
