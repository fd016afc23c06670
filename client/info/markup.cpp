#include "client/info/markup.h"

#include <expat.h>

#include <cstring>

namespace {

struct Building {
  CMarkup::Element* at;
};

void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* b = static_cast<Building*>(data);
  auto e = std::make_unique<CMarkup::Element>();
  e->name = name;
  for (int i = 0; attrs[i]; i += 2) e->attributes.emplace_back(attrs[i], attrs[i + 1]);
  e->parent = b->at;
  CMarkup::Element* child = e.get();
  b->at->children.push_back(std::move(e));
  b->at = child;
}

void XMLCALL End(void* data, const XML_Char*) {
  auto* b = static_cast<Building*>(data);
  if (b->at->parent) b->at = b->at->parent;
}

void XMLCALL Chars(void* data, const XML_Char* s, int n) { static_cast<Building*>(data)->at->data.append(s, n); }

}  // namespace

CMarkup::CMarkup() : root_(std::make_unique<Element>()), level_(root_.get()) {}

CMarkup::~CMarkup() = default;

bool CMarkup::SetDoc(const std::string& bytes) {
  root_ = std::make_unique<Element>();
  level_ = root_.get();
  current_ = -1;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return false;
  Building b{root_.get()};
  XML_SetUserData(parser, &b);
  XML_SetElementHandler(parser, Start, End);
  XML_SetCharacterDataHandler(parser, Chars);
  const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!ok) root_ = std::make_unique<Element>();
  level_ = root_.get();
  // Text between top-level markup belongs to no element.
  root_->data.clear();
  return ok;
}

bool CMarkup::FindElem(const char* name) {
  const int n = static_cast<int>(level_->children.size());
  for (int i = current_ + 1; i < n; ++i)
    if (level_->children[static_cast<size_t>(i)]->name == name) {
      current_ = i;
      return true;
    }
  return false;
}

bool CMarkup::IntoElem() {
  if (current_ < 0) return false;
  level_ = level_->children[static_cast<size_t>(current_)].get();
  current_ = -1;
  return true;
}

bool CMarkup::OutOfElem() {
  Element* parent = level_->parent;
  if (!parent) return false;
  for (size_t i = 0; i < parent->children.size(); ++i)
    if (parent->children[i].get() == level_) current_ = static_cast<int>(i);
  level_ = parent;
  return true;
}

std::string CMarkup::GetData() const {
  return current_ < 0 ? std::string() : level_->children[static_cast<size_t>(current_)]->data;
}

std::string CMarkup::GetAttrib(const char* name) const {
  if (current_ < 0) return std::string();
  for (const auto& a : level_->children[static_cast<size_t>(current_)]->attributes)
    if (a.first == name) return a.second;
  return std::string();
}
