// CMarkup, the XML class the company information pages are read with: a document parsed whole
// (expat) into elements, then walked one level at a time. FindElem looks among the elements of
// the current level after the current one; IntoElem makes the current element's children the
// level, OutOfElem goes back up to it. Texts and attribute values are handed out as the document
// has them (UTF-8).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CMarkup {
 public:
  CMarkup();
  ~CMarkup();
  CMarkup(const CMarkup&) = delete;
  CMarkup& operator=(const CMarkup&) = delete;

  // Parses the bytes; false, with an empty document, when they are not well-formed XML.
  bool SetDoc(const std::string& bytes);
  // The next element of that name on the current level, which becomes the current element.
  bool FindElem(const char* name);
  // Into the current element's children (none current yet); false without a current element.
  bool IntoElem();
  // Back to the level of the element that IntoElem entered, which is current again.
  bool OutOfElem();
  // The character data directly inside the current element; empty without one.
  std::string GetData() const;
  // The attribute's value on the current element; empty when it is absent.
  std::string GetAttrib(const char* name) const;

  struct Element {
    std::string name, data;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<Element>> children;
    Element* parent = nullptr;
  };

 private:
  // The document's top level is the children of root_.
  std::unique_ptr<Element> root_;
  Element* level_ = nullptr;  // parent of the current level
  int current_ = -1;          // index of the current element in level_, -1 none
};
