/*
 * Keeps one data centre per type in a map that owns them; GetCenter looks a type up and leaves a
 * miss to CreateCenter, and Clear deletes them all.
 */
#include "client/options/data_center.h"

#include "client/options/options_data_center.h"

namespace {

DataCenter* instance = nullptr;

}  // namespace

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
    default:
      return nullptr;
  }
  CommonDataCenter*& slot = centers_[type];
  // Deleting null does nothing, but a direct call for a type already held destroys the old centre,
  // so pointers to it must not be used afterwards.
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
