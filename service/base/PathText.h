#pragma once

#include <string>
#include <string_view>

// Path text: the service's one set of helpers for taking path strings apart. They only look
// at the text (absolute paths with '/' separators); they never touch the disk or resolve
// links. A route that takes a path from a request checks it with PathGuard first and then
// uses these on what PathGuard let through.
namespace orvane {

// ASCII letters lower-cased, every other byte (UTF-8 included) left as it is.
std::string lowerAscii(std::string text);

// The path without trailing slashes; "/" stays "/".
std::string withoutTrailingSlashes(std::string path);

// Whether path is folder itself or lies inside it. A folder counts as under itself, so
// "is this in a root" and "is this root in the scope" need no second test; callers that
// want only what lies strictly inside add `path != folder`. Both are compared as written:
// trailing slashes of folder are ignored, "/" holds every absolute path.
bool isUnder(std::string_view path, std::string_view folder);

// The folder that holds path: "/a/b" → "/a", "/a" → "/", "/" → "/". A bare name has the
// root as its parent, so loops that climb towards "/" always end.
std::string parentOf(std::string_view path);

// The last component: "/a/b.jpg" → "b.jpg", "/a/b/" → "b", "/" → "/", "name" → "name".
std::string lastPathComponent(std::string_view path);

// What follows the last dot of the last component, lower-cased: "IMG_1.JPG" → "jpg". Empty
// when there is no dot or the only dot starts the name (".profile").
std::string lowerExtension(std::string_view path);

// The path without the extension lowerExtension() reads and its dot: "/a/b.JPG" → "/a/b";
// unchanged when there is none ("/a.b/c", "/a/.profile"). Sidecars are named after it.
std::string withoutExtension(std::string_view path);

// The longest start of text no longer than `bytes` that ends between UTF-8 characters: what a
// name shortened to fit the file system's limit keeps.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes);

// folder + "/" + name, without doubling the slash of "/".
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace orvane
