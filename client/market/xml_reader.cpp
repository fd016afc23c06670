/*
 * Streams an XML file through expat and hands its events to virtual handlers. Parse creates an
 * expat parser for the run and registers static callbacks with the object as user data; each
 * callback casts that pointer back and calls the matching handler with the parser's current
 * position. Line and Column read the position through parser_, so they need a run in progress.
 * CommonParser adds the path of the open element and an error flag, and converts UTF-8 values to
 * GBK by way of UTF-16 code units.
 */
#include "client/market/xml_reader.h"

#include <expat.h>

#include "client/foundation/file_access.h"
#include "platform/win32/text.h"

namespace UtilitySpace {

void BaseParser::StartElement(const std::string&, const Attributes&, int32_t, int32_t) {}
void BaseParser::EndElement(const std::string&, int32_t, int32_t) {}
void BaseParser::CharacterData(const std::string&, int32_t, int32_t) {}
void BaseParser::Error(int32_t, int32_t) {}

int32_t BaseParser::Line() const {
  return static_cast<int32_t>(XML_GetCurrentLineNumber(static_cast<XML_Parser>(parser_)));
}

int32_t BaseParser::Column() const {
  return static_cast<int32_t>(XML_GetCurrentColumnNumber(static_cast<XML_Parser>(parser_)));
}

void BaseParser::OnStart(void* user, const char* name, const char** attributes) {
  auto* self = static_cast<BaseParser*>(user);
  Attributes map;
  // expat passes names and values alternating in one null-terminated array, hence the step of two:
  // {"Name", "x", "Code", "a", null} gives two entries.
  for (const char** a = attributes; a && a[0] && a[1]; a += 2) map[a[0]] = a[1];
  self->StartElement(name, map, self->Line(), self->Column());
}

void BaseParser::OnEnd(void* user, const char* name) {
  auto* self = static_cast<BaseParser*>(user);
  self->EndElement(name, self->Line(), self->Column());
}

void BaseParser::OnText(void* user, const char* text, int length) {
  auto* self = static_cast<BaseParser*>(user);
  // The text from expat has no closing zero; only length bounds it.
  self->CharacterData(std::string(text, length > 0 ? static_cast<size_t>(length) : 0), self->Line(),
                      self->Column());
}

bool BaseParser::Parse(const std::string& path) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) return false;
  parser_ = parser;
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, &BaseParser::OnStart, &BaseParser::OnEnd);
  XML_SetCharacterDataHandler(parser, &BaseParser::OnText);

  const int file = FileOpen(path.c_str(), "rb", 0);
  if (file <= 0) {
    XML_ParserFree(parser);
    parser_ = nullptr;
    return false;
  }
  bool ok = true;
  char buffer[1024];
  for (;;) {
    const int got = FileRead(file, buffer, 1, sizeof buffer);
    // A short read marks the last piece. A file of exactly 1024 bytes takes two rounds, 1024 and
    // then 0 bytes, and the empty one still tells expat that the document has ended.
    const bool last = got < static_cast<int>(sizeof buffer);
    if (XML_Parse(parser, buffer, got, last) == XML_STATUS_ERROR) {
      // Runs before the parser is freed, because Line and Column query it.
      Error(Line(), Column());
      ok = false;
      break;
    }
    if (last) break;
  }
  FileClose(file);
  XML_ParserFree(parser);
  parser_ = nullptr;
  return ok;
}

std::string CommonParser::GetAttribute(const Attributes& attributes, const std::string& name) {
  const auto found = attributes.find(name);
  // An absent attribute and one with an empty value look the same to the caller.
  return found == attributes.end() ? std::string() : Utf8ToAnsi(found->second);
}

std::u16string CommonParser::Utf8ToWide(const std::string& utf8) {
  std::u16string out;
  const size_t n = utf8.size();
  for (size_t i = 0; i < n; ++i) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      continue;
    }
    // The test i + 2 < n keeps both reads inside the string. E6 B2 AA gives 0x6000 | 0x0C80 | 0x2A
    // = 0x6CAA.
    if (b0 >= 0xE0 && b0 <= 0xEF && i + 2 < n) {
      const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
      const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
        out.push_back(static_cast<char16_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F)));
        // The two continuation bytes are skipped as the scan goes on.
      }
    }
  }
  return out;
}

std::string CommonParser::Utf8ToAnsi(const std::string& utf8) {
  // Back to UTF-8 one code unit at a time so the GBK table does the ANSI step; a lone surrogate
  // has no character and becomes the default '?'.
  std::string units;
  for (char16_t u : Utf8ToWide(utf8)) {
    if (u == 0) break;
    if (u < 0x80) {
      units.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      // Units from 0x80 to 0x7FF come from three-byte forms of small values: E0 82 A9 yields
      // 0x00A9 and leaves here as C2 A9.
      units.push_back(static_cast<char>(0xC0 | u >> 6));
      units.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      units.push_back('?');
    } else {
      units.push_back(static_cast<char>(0xE0 | u >> 12));
      units.push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
      units.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return kwin::Utf8ToGbk(units);
}

void CommonParser::StartElement(const std::string& name, const Attributes&, int32_t, int32_t) {
  path += "/";
  path += name;
}

void CommonParser::EndElement(const std::string&, int32_t, int32_t) {
  // "/A/B" becomes "/A" and "/A" becomes empty; a path without a slash stays as it is.
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(slash);
}

void CommonParser::CharacterData(const std::string&, int32_t, int32_t) {}

void CommonParser::Error(int32_t, int32_t) { hasError = 1; }

}  // namespace UtilitySpace
