#include "tools/market_gen/gen_rng.h"
#include "tools/market_gen/gen_bonds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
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

double YearsFrom(int fromYmd, int toYmd) {
  auto at = [](int ymd) {
    std::tm t{};
    t.tm_year = ymd / 10000 - 1900;
    t.tm_mon = ymd / 100 % 100 - 1;
    t.tm_mday = ymd % 100;
    t.tm_hour = 12;
    return timegm(&t);
  };
  return std::difftime(at(toYmd), at(fromYmd)) / 86400.0 / 365.0;
}

// The clean price per 100 of face value at a yield (a year, compounded yearly over year
// fractions) on day today: a discount bond accretes to par, one paying at maturity pays its
// interest with the face value, a periodic one pays coupon / frequency each period back from the
// maturity.
double CleanPrice(int kind, double coupon, int frequency, int maturity, int today, double yield) {
  const double t = std::max(YearsFrom(today, maturity), 1.0 / 365);
  auto discount = [&](double years) { return std::pow(1 + yield, -years); };
  if (kind == 0) return 100 * discount(t);
  // Paid at maturity: the interest still to accrue and the face value (the interest accrued so
  // far is not in the clean price).
  if (kind == 1) return (100 + coupon * t) * discount(t);
  const int f = std::max(1, frequency);
  double price = 100 * discount(t), accrued = 0;
  for (int k = 0;; ++k) {
    const double at = t - static_cast<double>(k) / f;
    if (at <= 0) {
      accrued = -coupon * at;  // the part of the running period already passed
      break;
    }
    price += coupon / f * discount(at);
  }
  return price - accrued;
}

}  // namespace

bool GenerateBonds(uint32_t seed, const std::string& root, std::string* error, int today) {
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
  // The yields the folder's prices are made at, from a stream of their own.
  Rng yields(seed ^ 0xB07Du);
  std::vector<uint8_t> info, values;
  for (size_t m = 0; m < markets; ++m) {
    const size_t at = kMkInfoHead + m * kMkInfoRecord;
    const uint16_t id = U16(mkinfo, at);
    // Bonds list on the stock exchanges; treasury futures get their notional bond in the terminal.
    if (id >= 2000) continue;
    char shortName[10] = {};
    std::memcpy(shortName, &mkinfo[at + 24], 9);
    const size_t typeCount = std::min<size_t>(U16(mkinfo, at + 37), 32);
    std::vector<uint8_t> names, real;
    if (!ReadAll(base / "data" / shortName / "nametbl.qx", names)) continue;
    ReadAll(base / "data" / shortName / "real.qx", real);
    bool priced = false;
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
      int maturityYear = issueYear + rng.Range(3, 12);
      // A listed bond has not matured: one that would have runs on a few years past the day.
      if (maturityYear <= today / 10000) maturityYear = today / 10000 + 1 + (maturityYear - issueYear) % 6;
      // On the value date's day: a 31st falls in a long month, so its coupons and its maturity
      // keep the day.
      const uint32_t maturity = maturityYear * 10000 + month * 100 + day;
      PutLe<uint32_t>(r, 91, valueDate);
      PutLe<uint32_t>(r, 95, maturity);
      PutLe<float>(r, 107, 100.0f);
      const float coupon = kind == 0 ? 0.0f : static_cast<float>(rng.Range(150, 450)) / 100.0f;
      PutLe<float>(r, 111, coupon);
      r[115] = kind;
      r[116] = kind == 2 ? static_cast<uint8_t>(rng.Range(1, 2)) : 0;
      // The folder's quote of the bond at a yield of 1.6 to 2.8 %: every price of its record
      // scaled to that clean price.
      const size_t q = static_cast<size_t>(n) * 254;
      uint32_t divisor = 0;
      std::memcpy(&divisor, &names[row + 44], 4);
      if (q + 254 <= real.size() && divisor > 0) {
        const double yield = yields.Range(160, 280) / 10000.0;
        const double clean = CleanPrice(kind, coupon, r[116], static_cast<int>(maturity), today, yield);
        int32_t prev = 0;
        std::memcpy(&prev, &real[q], 4);
        if (prev > 0) {
          const double factor = clean * divisor / prev;
          auto scale = [&](size_t at) {
            int32_t v = 0;
            std::memcpy(&v, &real[q + at], 4);
            if (v > 0) v = static_cast<int32_t>(std::lround(v * factor));
            std::memcpy(&real[q + at], &v, 4);
          };
          for (size_t at : {0, 4, 12, 16, 20, 24, 28, 38, 42, 46, 242}) scale(at);
          for (int lv = 0; lv < 10; ++lv) scale(82 + lv * 8), scale(162 + lv * 8);
          priced = true;
        }
      }
      info.insert(info.end(), r.begin(), r.end());

      std::vector<uint8_t> v(kValueRecord, 0);
      PutLe<uint16_t>(v, 0, id);
      Put(v, 2, &names[row + 2], 21);
      for (int k = 0; k < 9; ++k) PutLe<float>(v, 23 + k * 4, static_cast<float>(rng.Range(9000, 11000)) / 100.0f);
      values.insert(values.end(), v.begin(), v.end());
    }
    if (priced && !WriteAll(base / "data" / shortName / "real.qx", real)) return fail("cannot write real.qx");
  }
  if (!WriteAll(base / "cfg" / "BondsInfo.dat", info)) return fail("cannot write BondsInfo.dat");
  if (!WriteAll(base / "cfg" / "BondValue.dat", values)) return fail("cannot write BondValue.dat");
  return true;
}

}  // namespace korlan::tools
