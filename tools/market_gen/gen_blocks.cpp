#include "tools/market_gen/gen_blocks.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/market_gen/market_gen_lib.h"

// What is written, by the generated name tables ("A-share n" is the n-th row of type entry 1):
// - block types 1 "行业", 2 "指数" and 3 "概念" (type 3 has no index file);
// - type 1: "金融" (101) the first six SH A-shares and one unknown code; "科技" (102) the first
//   five SZ A-shares; "消费" (103) without a member file;
// - type 2: "沪深300" (201) the first four SH and the first four SZ A-shares, weighted in
//   hs300w.ini at 0.5 percent times its position from 1, except the last, which has no weight;
//   "上证50" (202) the first three SH A-shares under a member count of 65535;
// - blocks.ini: "精选" with keys I1, I2 and I4 (SH A-share 0, SZ A-share 0, SH A-share 1);
//   "期货" with the first QH and ZJ instruments and, between them, a member of an unknown
//   market;
// - usrmkt.dat: the tree described at UserMarketNodes below;
// - the user's old-layout blocks.ini: "我的板块" with SH A-share 2 by short name, SZ A-share 1
//   by market index, a line of an unknown market and the second QH instrument; "空板块" empty.
namespace korlan::tools {
namespace {

struct Row {
  uint8_t type;
  std::string code;
};

bool ReadNames(const std::filesystem::path& root, const char* market, std::vector<Row>& rows,
               std::string* error) {
  std::ifstream in(root / "data" / market / "nametbl.qx", std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) b.clear();
  if (b.empty()) {
    if (error && error->empty()) *error = std::string("no name table for ") + market;
    return false;
  }
  rows.clear();
  for (size_t off = 0; off + 55 <= b.size(); off += 55)
    rows.push_back({static_cast<uint8_t>(b[off]), std::string(&b[off + 2], strnlen(&b[off + 2], 21))});
  return true;
}

std::vector<std::string> OfType(const std::vector<Row>& rows, uint8_t type, size_t n) {
  std::vector<std::string> out;
  for (const Row& r : rows)
    if (r.type == type && out.size() < n) out.push_back(r.code);
  return out;
}

class Bytes {
 public:
  void U8(unsigned v) { b_.push_back(static_cast<uint8_t>(v)); }
  void U16(unsigned v) { U8(v & 0xFF), U8(v >> 8 & 0xFF); }
  void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  void Text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i + 1 < width && i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void Zero(size_t n) { b_.insert(b_.end(), n, 0); }
  const std::vector<uint8_t>& data() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

bool Write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out && error && error->empty()) *error = "cannot write " + p.string();
  return static_cast<bool>(out);
}
bool Write(const std::filesystem::path& p, const std::string& text, std::string* error) {
  return Write(p, std::vector<uint8_t>(text.begin(), text.end()), error);
}

struct Member {
  int marketId;
  std::string code;
};

std::vector<uint8_t> MemberFile(uint32_t number, uint16_t count, const std::vector<Member>& members) {
  Bytes b;
  b.U32(number);
  b.U8(0);
  b.U16(count);
  for (const Member& m : members) {
    b.U16(static_cast<uint16_t>(m.marketId));
    b.Text(m.code, 21);
  }
  return b.data();
}

struct Node {
  int16_t id;
  int16_t parent;
  const char* name;
  uint8_t kind;
  int16_t marketId;
  std::string payload;  // kind 0: one byte, the expand flag
};

// Node ids need not follow the file order: 31 and 30 are listed with 30 first.
std::vector<Node> UserMarketNodes() {
  return {
      {1, -1, "沪深市场", 0, 0, std::string(1, '\1')},
      {2, 1, "上证A股", 1, kGenShanghai, "SHSE2"},
      {3, 1, "深证A股", 1, kGenShenzhen, "SZSE2"},
      {4, 1, "深证指数", 1, kGenShenzhen, "SZSE1"},
      {5, -1, "上海证券", 0, 0, std::string(1, '\1')},
      {6, 5, "全部", 1, kGenShanghai, "ALLGRP"},
      {7, -1, "指数精选", 0, 0, std::string(1, '\0')},
      {8, 7, "沪深300", 2, kGenShanghai, "000300"},
      {9, 7, "深证成指", 2, kGenShenzhen, "399001"},
      {10, 7, "无此指数", 2, kGenShanghai, "999999"},
      {11, -1, "期货", 0, 0, std::string(1, '\1')},
      {12, 11, "所有品种", 0, 0, std::string(1, '\0')},
      {31, 12, "贵金属", 1, kGenCommodity, "贵金属"},
      {30, 12, "有色", 1, kGenCommodity, "有色"},
      // The futures exchanges, each a whole market named after its branch: the blocks the
      // default SysBlocks and the shipped pages name.
      {13, -1, "上海期货交易所", 0, 0, std::string(1, '\1')},
      {14, 13, "全部", 1, kGenCommodity, "ALLGRP"},
      {15, -1, "大连商品期交所", 0, 0, std::string(1, '\1')},
      {16, 15, "全部", 1, kGenLetterFirst, "ALLGRP"},
      {17, -1, "郑州商品期交所", 0, 0, std::string(1, '\1')},
      {18, 17, "全部", 1, kGenLetterInside, "ALLGRP"},
      {19, -1, "中国金融期交所", 0, 0, std::string(1, '\1')},
      {20, 19, "全部", 1, kGenIndexFutures, "ALLGRP"},
      // The other type blocks of the exchanges' boards and rankings, after the blocks that saved
      // pages name by number.
      {25, -1, "B股与国债", 0, 0, std::string(1, '\1')},
      {21, 25, "上证B股", 1, kGenShanghai, "SHSE3"},
      {22, 25, "上证国债", 1, kGenShanghai, "SHSE8"},
      {23, 25, "深证B股", 1, kGenShenzhen, "SZSE3"},
      {24, 25, "深证国债", 1, kGenShenzhen, "SZSE10"},
      {40, -1, "坏节点", 3, 0, ""},
  };
}

}  // namespace

bool GenerateBlocks(uint32_t seed, const std::string& root, std::string* error) {
  if (error) error->clear();
  const std::filesystem::path base(root);
  std::vector<Row> sh, sz, qh, zj;
  if (!ReadNames(base, "SH", sh, error) || !ReadNames(base, "SZ", sz, error) ||
      !ReadNames(base, "QH", qh, error) || !ReadNames(base, "ZJ", zj, error))
    return false;
  auto shA = OfType(sh, 1, 6), szA = OfType(sz, 1, 5);
  if (shA.size() < 6 || szA.size() < 5 || qh.size() < 2 || zj.empty()) {
    if (error) *error = "too few instruments for the blocks";
    return false;
  }
  const auto block = base / "cfg" / "Block";
  bool ok = true;

  Bytes types;
  types.U32(seed);
  const char* typeNames[] = {"行业", "指数", "概念"};
  for (unsigned i = 0; i < 3; ++i) {
    types.U8(i + 1);
    types.Text(typeNames[i], 36);
  }
  ok &= Write(block / "BlockType.idx", types.data(), error);

  auto indexFile = [](const std::vector<std::pair<uint32_t, const char*>>& blocks) {
    Bytes b;
    b.Zero(5);
    b.U32(static_cast<uint32_t>(blocks.size()));
    for (const auto& [number, name] : blocks) {
      b.U32(number);
      b.Text(name, 17);
      b.Zero(4);
    }
    return b.data();
  };
  ok &= Write(block / "Block1.idx", indexFile({{101, "金融"}, {102, "科技"}, {103, "消费"}}), error);
  ok &= Write(block / "Block2.idx", indexFile({{201, "沪深300"}, {202, "上证50"}}), error);

  std::vector<Member> finance, tech, hs300, sz50;
  for (size_t i = 0; i < 6; ++i) finance.push_back({kGenShanghai, shA[i]});
  finance.push_back({kGenShanghai, "600999X"});
  for (size_t i = 0; i < 5; ++i) tech.push_back({kGenShenzhen, szA[i]});
  for (size_t i = 0; i < 4; ++i) hs300.push_back({kGenShanghai, shA[i]});
  for (size_t i = 0; i < 4; ++i) hs300.push_back({kGenShenzhen, szA[i]});
  for (size_t i = 0; i < 3; ++i) sz50.push_back({kGenShanghai, shA[i]});
  ok &= Write(block / "101.dat", MemberFile(101, finance.size(), finance), error);
  ok &= Write(block / "102.dat", MemberFile(102, tech.size(), tech), error);
  ok &= Write(block / "201.dat", MemberFile(201, hs300.size(), hs300), error);
  ok &= Write(block / "202.dat", MemberFile(202, 65535, sz50), error);

  std::string weights = "[WEIGHT]\r\n";
  for (size_t i = 0; i + 1 < hs300.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%s=%.1f\r\n", hs300[i].code.c_str(), 0.5 * (i + 1));
    weights += line;
  }
  ok &= Write(base / "cfg" / "hs300w.ini", weights, error);

  ok &= Write(base / "cfg" / "blocks.ini",
              "[FileInfo]\r\nVersion=1\r\n\r\n[精选]\r\nI1=SH " + shA[0] + "\r\nI2=SZ " + szA[0] +
                  "\r\nI4=SH " + shA[1] + "\r\n\r\n[期货]\r\nI1=QH " + qh[0].code +
                  "\r\nI2=XX 123456\r\nI3=ZJ " + zj[0].code + "\r\n",
              error);

  Bytes tree;
  tree.U32(seed);
  tree.U32(20260109u);
  tree.Zero(32);
  for (const Node& n : UserMarketNodes()) {
    tree.U16(static_cast<uint16_t>(n.id));
    tree.U16(static_cast<uint16_t>(n.parent));
    tree.Text(n.name, 21);
    tree.U8(n.kind);
    tree.U16(static_cast<uint16_t>(n.marketId));
    if (n.kind == 0) {
      tree.U8(static_cast<uint8_t>(n.payload[0]));
      tree.Zero(64);
    } else {
      tree.Text(n.payload, 65);
    }
  }
  ok &= Write(base / "cfg" / "usrmkt.dat", tree.data(), error);
  return ok;
}

bool GenerateUserBlocks(uint32_t seed, const std::string& root, const std::string& folder,
                        std::string* error) {
  (void)seed;
  if (error) error->clear();
  const std::filesystem::path base(root);
  std::vector<Row> sh, sz, qh;
  if (!ReadNames(base, "SH", sh, error) || !ReadNames(base, "SZ", sz, error) ||
      !ReadNames(base, "QH", qh, error))
    return false;
  auto shA = OfType(sh, 1, 3), szA = OfType(sz, 1, 2);
  if (shA.size() < 3 || szA.size() < 2 || qh.size() < 2) {
    if (error) *error = "too few instruments for the user blocks";
    return false;
  }
  return Write(std::filesystem::path(folder) / "blocks.ini",
               "[我的板块]\r\nSH " + shA[2] + "\r\n01  " + szA[1] + "\r\nZZ 999999\r\nQH " + qh[1].code +
                   "\r\n\r\n[空板块]\r\n",
               error);
}

}  // namespace korlan::tools
