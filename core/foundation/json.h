// The JSON writing rules shared by every JSON text of the core.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace ovc {

// The JSON string literal of text, quotes included. Control characters are
// escaped; valid UTF-8 passes through; every byte that does not start a valid
// UTF-8 sequence becomes U+FFFD, so one bad file name or guest's text never
// makes a whole answer undecodable.
std::string jstr(std::string_view text);
void jstr_append(std::string& out, std::string_view text);

// {"ok":true|false,"message":...}
std::string ok_result(bool ok, std::string_view message);

// One JSON object, written key by key in the order of the calls, with no
// white space: {"a":1,"b":"x"}. Keys are plain ASCII names and are written as
// they stand. It writes into a string of its own (take) or appends to one the
// caller holds (close), so a list of many objects is built in one buffer.
class JsonObject {
 public:
  JsonObject();
  explicit JsonObject(std::string& out);
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  JsonObject& text(std::string_view name, std::string_view value);
  JsonObject& flag(std::string_view name, bool value);
  template <class I>
    requires(std::integral<I> && !std::same_as<I, bool>)
  JsonObject& num(std::string_view name, I value) {
    key(name);
    out_->append(std::to_string(value));
    return *this;
  }
  // A value that is JSON already: a nested object or list, null.
  JsonObject& raw(std::string_view name, std::string_view json);

  // Writes the closing brace (once).
  void close();
  // Closes the object and hands over the text it wrote into its own string.
  std::string take();

 private:
  void key(std::string_view name);
  std::string own_;
  std::string* out_;
  bool first_ = true;
  bool closed_ = false;
};

// One JSON list, element by element, the same way.
class JsonArray {
 public:
  JsonArray();
  explicit JsonArray(std::string& out);
  JsonArray(const JsonArray&) = delete;
  JsonArray& operator=(const JsonArray&) = delete;

  JsonArray& text(std::string_view value);
  JsonArray& raw(std::string_view json);
  // The buffer, after the separator of a new element, for writing the
  // element in place (JsonObject(list.element())).
  std::string& element();

  void close();
  std::string take();

 private:
  void next();
  std::string own_;
  std::string* out_;
  bool first_ = true;
  bool closed_ = false;
};

}  // namespace ovc
