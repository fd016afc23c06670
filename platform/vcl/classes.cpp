/*
 * Reports run-time class names and keeps two webs of links between components: the owner tree and
 * the free-notification pairs. InsertComponent, RemoveComponent and DestroyComponents change an
 * owner's list and the child's owner_ together, while FreeNotification writes both partners'
 * lists. A destructor marks its subtree, tells its partners, deletes its children and only then
 * leaves its owner.
 */
#include "platform/vcl/classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

AnsiString TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // The demangler allocates its result with malloc, hence the free below; when it fails it returns
  // null and the mangled name is used instead.
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  AnsiString result(status == 0 && name ? name : mangled);
  std::free(name);
  // Classes inside namespaces answer their own name, as the VCL's do.
  int colon = result.LastDelimiter(":");
  return colon ? result.SubString(colon + 1, result.Length()) : result;
}

void TPersistent::Assign(TPersistent* Source) {
  if (Source == nullptr || Source == this) return;
  throw EConvertError("Cannot assign a " + std::string(Source->ClassName().c_str()) + " to a " +
                      ClassName().c_str());
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Copy: a notified component may drop its own free notification while we walk the list.
  std::vector<TComponent*> notifies;
  notifies.swap(freeNotifies_);
  for (TComponent* c : notifies) {
    // The link is two-way. If our entry stayed in c's list, c's own destructor would later notify
    // a deleted object.
    auto& back = c->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    c->Notification(this, opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) return nullptr;
  return components_[index];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
  if (name.IsEmpty()) return nullptr;
  for (TComponent* c : components_)
    if (c->Name.AnsiCompareIC(name) == 0) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
  if (!c || c == this) return;
  if (c->owner_ == this) return;
  if (c->owner_) c->owner_->RemoveComponent(c);
  components_.push_back(c);
  c->owner_ = this;
  Notify(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  if (!c || c->owner_ != this) return;
  // Handlers run while c is still listed and still has its owner, so they can look at both.
  Notify(c, opRemove);
  components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
  c->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    // With no owner left, the child's destructor skips RemoveComponent, so its siblings hear
    // nothing of this deletion.
    c->owner_ = nullptr;
    delete c;
  }
}

void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), c) != freeNotifies_.end()) return;
  freeNotifies_.push_back(c);
  c->freeNotifies_.push_back(this);  // so that its own deletion unlinks us as well
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  if (!c) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), c),
                      freeNotifies_.end());
  c->freeNotifies_.erase(std::remove(c->freeNotifies_.begin(), c->freeNotifies_.end(), this),
                         c->freeNotifies_.end());
}

void TComponent::Destroying() {
  // The mark also stops the walk: a subtree already marked is not entered again.
  if (state_.Contains(csDestroying)) return;
  state_ << csDestroying;
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // RemoveComponent sends opRemove too, so a component that is merely given up also loses its
  // links with those notified here.
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // By index: a handler may remove components while we walk.
  for (size_t i = 0; i < components_.size(); ++i)
    if (components_[i] != AComponent) components_[i]->Notification(AComponent, Operation);
}

void TComponent::Notify(TComponent* c, TOperation op) { Notification(c, op); }
