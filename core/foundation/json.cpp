/*
 * Both builders append straight to the string behind out_, either their own or the caller's, with
 * strings going through jstr_append for quoting and escaping. A separator is written before each
 * member or element except the first, which first_ tracks. No destructor writes the closing
 * bracket, so a builder must be ended with close or take, and a nested one before its parent
 * continues.
 */
#include "foundation/json.h"

#include <cstdint>

#include "foundation/text.h"

namespace ovc {

void jstr_append(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::uint32_t cp;
      size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i, cp);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        // Moves on by a single byte, so a valid sequence right after the bad byte is still
        // recognised.
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += char(c);
        }
    }
    ++i;
  }
  out += '"';
}

std::string jstr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  jstr_append(out, text);
  return out;
}

std::string ok_result(bool ok, std::string_view message) {
  return JsonObject().flag("ok", ok).text("message", message).take();
}

// out_ points into this very object, which is why copying is disabled.
JsonObject::JsonObject() : out_(&own_) { out_->push_back('{'); }

JsonObject::JsonObject(std::string& out) : out_(&out) { out_->push_back('{'); }

void JsonObject::key(std::string_view name) {
  if (!first_) out_->push_back(',');
  first_ = false;
  out_->push_back('"');
  out_->append(name);
  out_->append("\":");
}

JsonObject& JsonObject::text(std::string_view name, std::string_view value) {
  key(name);
  jstr_append(*out_, value);
  return *this;
}

JsonObject& JsonObject::flag(std::string_view name, bool value) {
  key(name);
  out_->append(value ? "true" : "false");
  return *this;
}

JsonObject& JsonObject::raw(std::string_view name, std::string_view json) {
  key(name);
  out_->append(json);
  return *this;
}

void JsonObject::close() {
  if (closed_) return;
  closed_ = true;
  out_->push_back('}');
}

// Moves out the whole target string; on a caller's buffer that would include text written before
// this object, so such builders end with close.
std::string JsonObject::take() {
  close();
  return std::move(*out_);
}

JsonArray::JsonArray() : out_(&own_) { out_->push_back('['); }

JsonArray::JsonArray(std::string& out) : out_(&out) { out_->push_back('['); }

void JsonArray::next() {
  if (!first_) out_->push_back(',');
  first_ = false;
}

JsonArray& JsonArray::text(std::string_view value) {
  next();
  jstr_append(*out_, value);
  return *this;
}

JsonArray& JsonArray::raw(std::string_view json) {
  next();
  out_->append(json);
  return *this;
}

// The separator is already written, so the caller must append exactly one value before the next
// call.
std::string& JsonArray::element() {
  next();
  return *out_;
}

void JsonArray::close() {
  if (closed_) return;
  closed_ = true;
  out_->push_back(']');
}

std::string JsonArray::take() {
  close();
  return std::move(*out_);
}

}  // namespace ovc
