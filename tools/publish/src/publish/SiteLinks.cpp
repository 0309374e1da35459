#include "publish/SiteLinks.h"

#include <vector>

namespace velnorzui::publish {

namespace {

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

}  // namespace

SiteLinks::SiteLinks(std::string baseUrl) : _baseUrl(std::move(baseUrl)) {
    while (!_baseUrl.empty() && _baseUrl.back() == '/') {
        _baseUrl.pop_back();
    }
}

std::string SiteLinks::link(const std::string& fromDocument, const std::string& target) const {
    if (!_baseUrl.empty()) {
        return _baseUrl + "/" + target;
    }
    const std::vector<std::string> from = componentsOf(parentOf(fromDocument));
    const std::vector<std::string> to = componentsOf(target);
    size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) {
        ++common;
    }
    std::string relative;
    for (size_t index = common; index < from.size(); ++index) {
        relative += "../";
    }
    for (size_t index = common; index < to.size(); ++index) {
        relative += to[index];
        if (index + 1 < to.size()) {
            relative += '/';
        }
    }
    return relative;
}

std::string parentOf(const std::string& sitePath) {
    const size_t slash = sitePath.rfind('/');
    return slash == std::string::npos ? std::string() : sitePath.substr(0, slash);
}

std::string joinSitePath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace velnorzui::publish
