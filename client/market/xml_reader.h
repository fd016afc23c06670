// An event-driven XML reader over expat: BaseParser streams a file to the parser and turns its
// callbacks into virtual handlers; CommonParser tracks the path of the current element and
// converts attribute values from UTF-8 to GBK. A reader object serves one Parse run.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace UtilitySpace {

// Attribute names and values as the parser delivers them (UTF-8).
using Attributes = std::map<std::string, std::string>;

class BaseParser {
 public:
  BaseParser() = default;
  BaseParser(const BaseParser&) = delete;
  BaseParser& operator=(const BaseParser&) = delete;
  virtual ~BaseParser() = default;

  // Handlers; line and column are the parser's current position at the event. Character data
  // of one element may arrive in several pieces.
  virtual void StartElement(const std::string& name, const Attributes& attributes, int32_t line,
                            int32_t column);
  virtual void EndElement(const std::string& name, int32_t line, int32_t column);
  virtual void CharacterData(const std::string& text, int32_t line, int32_t column);
  // Called once where parsing stopped on malformed input.
  virtual void Error(int32_t line, int32_t column);

  // Feeds the file in 1024-byte pieces; false when it cannot be opened (no handler runs) or a
  // piece does not parse. The document's own encoding declaration applies.
  bool Parse(const std::string& path);

 private:
  static void OnStart(void* user, const char* name, const char** attributes);
  static void OnEnd(void* user, const char* name);
  static void OnText(void* user, const char* text, int length);
  int32_t Line() const;
  int32_t Column() const;

  void* parser_ = nullptr;  // the expat parser, only while Parse runs
};

class CommonParser : public BaseParser {
 public:
  // The attribute's value in GBK; empty when absent.
  static std::string GetAttribute(const Attributes& attributes, const std::string& name);
  // Keeps ASCII and three-byte characters; every other sequence is dropped.
  static std::u16string Utf8ToWide(const std::string& utf8);
  // Utf8ToWide, then GBK ('?' for what GBK lacks), cut at the first zero.
  static std::string Utf8ToAnsi(const std::string& utf8);

  // path gains "/" + name; readers call this at the end of their own StartElement.
  void StartElement(const std::string& name, const Attributes& attributes, int32_t line,
                    int32_t column) override;
  // path loses its last "/..." part (the name is not compared).
  void EndElement(const std::string& name, int32_t line, int32_t column) override;
  void CharacterData(const std::string& text, int32_t line, int32_t column) override;
  void Error(int32_t line, int32_t column) override;

  // "/Root/List" while inside List of Root; names the parent during a start event.
  std::string path;
  int32_t hasError = 0;
};

}  // namespace UtilitySpace
