#include "client/market/data_center.h"

#include "client/market/calc_center.h"
#include "client/market/options_data_center.h"
#include "client/market/sb_stock_center.h"
#include "platform/win32/messages.h"

namespace {

DataCenter* instance = nullptr;

}  // namespace

void InitDataRegistries() {
  // The registries have no lock: only a first request writes, so make every first request here.
  CalcCenter* calc = CalcCenter::GetInstance();
  for (uint8_t type = 0; type <= 2; ++type) calc->GetCalculator(type);
  DataCenter::GetInstance();
}

DataCenter* DataCenter::GetInstance() {
  if (!instance) instance = new DataCenter;
  return instance;
}

void DataCenter::ReleaseInstance() {
  delete instance;
  instance = nullptr;
}

DataCenter::~DataCenter() { Clear(); }

CommonDataCenter* DataCenter::GetCenter(uint8_t type) {
  const auto found = centers_.find(type);
  if (found != centers_.end() && found->second) return found->second;
  return CreateCenter(type);
}

CommonDataCenter* DataCenter::CreateCenter(uint32_t type) {
  CommonDataCenter* center = nullptr;
  switch (type) {
    case 1:
      center = new OptionsDataCenter;
      break;
    case 2:
      center = new SBStockDataCenter;
      break;
    default:
      return nullptr;
  }
  CommonDataCenter*& slot = centers_[type];
  delete slot;
  slot = center;
  return center;
}

void DataCenter::Clear() {
  for (auto& entry : centers_) {
    delete entry.second;
    entry.second = nullptr;
  }
  centers_.clear();
}

bool DataCenter::ReloadAll(HWND window) {
  if (window) PostMessageA(window, UM_DATA_INIT, 0, 0);
  Clear();
  CreateCenter(1);
  CreateCenter(2);
  for (auto& entry : centers_) {
    if (entry.second) entry.second->Load(window);
  }
  return true;
}
