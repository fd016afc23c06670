// A small market and block table for the board's tests and benchmark: one futures market of n
// instruments "c000", "c001"... (two decimals, divisor 100), a market block of all of them, a
// second market block of the first half, a user block of three and an empty block.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"

namespace board_testing {

enum : uint16_t { kAllBlock = 1, kHalfBlock = 2, kUserBlock = 3, kEmptyBlock = 4 };

class BoardMarket {
 public:
  explicit BoardMarket(int count = 12) {
    MKTINFO info{};
    info.marketId = 2100;
    info.marketKind = 1;
    std::snprintf(info.name, sizeof info.name, "%s", "QH");
    std::snprintf(info.shortName, sizeof info.shortName, "%s", "QH");
    info.capacity = static_cast<uint16_t>(count);
    info.typeCount = 1;
    info.types[0].typeCode = 100;
    ClearMapPriority();
    MarketTable[0] = new TMarketData(0, info);
    MarketCount = 1;
    TMarketData& m = *MarketTable[0];
    m.InstrumentCount = static_cast<uint16_t>(count);
    for (int row = 0; row < count; ++row) {
      STKINFO& s = m.NameTable[row];
      s = STKINFO{};
      std::snprintf(s.code, sizeof s.code, "c%03d", row);
      std::snprintf(s.name, sizeof s.name, "品种%d", row);
      s.priceDivisor = 100;
      s.reserved1 = 2;
      s.volumeUnit = 1;
      s.market = 0;
      s.codeIndex = static_cast<uint16_t>(row);
      std::memset(&m.RealData[row], 0, sizeof(REALDATA));
      REALDATA& r = m.RealData[row];
      r.prevSettle = r.prevClose = 10000 + row * 100;
      r.last = r.prevSettle + 50;
      r.open = r.prevSettle;
      r.high = r.last + 20;
      r.low = r.prevSettle - 30;
      r.upperLimit = r.prevSettle + 1000;
      r.lowerLimit = r.prevSettle - 1000;
      r.bid[0] = {r.last - 1, 5};
      r.ask[0] = {r.last + 1, 7};
      r.volume = 1000 + row;
    }
    m.IndexRows(0, count);
    members_.assign(5, std::vector<BLOCKITEM>(kMaxBlockMembers));
    TBlockGroup::Clear(false);
    BlockSlotCount = 5;
    BlockGroupCount = 1;
    BLOCKGROUP& group = BlockGroupTable[0];
    group = BLOCKGROUP{};
    group.kind = kGroupTreeBlocks;
    const char* names[] = {"首块", "全部", "半数", "自选一", "空块"};
    const uint8_t kinds[] = {kBlockMarket, kBlockMarket, kBlockMarket, kBlockUser, kBlockUser};
    for (int b = 0; b < 5; ++b) {
      BLOCKINFO& block = BlockTable[b];
      block = BLOCKINFO{};
      std::snprintf(block.name, sizeof block.name, "%s", names[b]);
      block.blockId = static_cast<uint16_t>(b);
      block.inUse = 1;
      block.listed = 1;
      block.kind = kinds[b];
      block.members = members_[b].data();
      group.blockIds[group.blockCount++] = static_cast<uint16_t>(b);
    }
    for (int row = 0; row < count; ++row) {
      Add(0, row);
      Add(kAllBlock, row);
      if (row < count / 2) Add(kHalfBlock, row);
    }
    for (int row : {2, 5, 7})
      if (row < count) Add(kUserBlock, row);  // a smaller market has fewer rows to pick
  }
  ~BoardMarket() {
    // The member buffers are the fixture's: no later block table may reuse them.
    for (int b = 0; b < 5; ++b) BlockTable[b].members = nullptr;
    TBlockGroup::Clear(false);
    DestroyMarketTables();
    ClearMapPriority();
  }
  BoardMarket(const BoardMarket&) = delete;
  BoardMarket& operator=(const BoardMarket&) = delete;

  static STKPTR Stk(int row) { return STKPTR(0, 0, static_cast<uint16_t>(row)); }
  static REALDATA& Real(int row) { return MarketTable[0]->RealData[row]; }
  static void Add(int block, int row) { AppendBlockMember(&BlockTable[block], &MarketTable[0]->NameTable[row]); }
  // The code indexes of a block's members in order.
  static std::vector<int> Codes(int block) {
    std::vector<int> codes;
    for (int i = 0; i < BlockTable[block].memberCount; ++i)
      codes.push_back(BlockTable[block].members[i].code);
    return codes;
  }

 private:
  std::vector<std::vector<BLOCKITEM>> members_;
};

}  // namespace board_testing
