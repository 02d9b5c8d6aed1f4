/*
 * Reads the raw text of a redirect URL into an OAuthCallback in one pass over its query. The
 * prefix check and the query reading are independent: code, state and error are filled in even
 * when matchesRedirect is false, so that flag has to be tested before they are used.
 */
#include "Ecosystem/OAuthCallback.h"

#include <QByteArray>

namespace {

std::string percentDecoded(std::string_view text)
{
    return QByteArray::fromPercentEncoding(QByteArray(text.data(), static_cast<qsizetype>(text.size()))).toStdString();
}

bool matchesRedirect(std::string_view url)
{
    constexpr std::string_view prefix = "velnor-screen://oauth/callback";
    if (!url.starts_with(prefix))
        return false;
    // Only the end, a query or a fragment may follow the prefix: "/callback?code=1" matches,
    // "/callbacks" and "/callback/" do not.
    const std::string_view rest = url.substr(prefix.size());
    return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

OAuthCallback OAuthCallback::parse(std::string_view url)
{
    OAuthCallback callback;
    callback.matchesRedirect = ::matchesRedirect(url);

    // Cutting at '#' first keeps a '?' inside the fragment from starting a query.
    const std::string_view beforeFragment = url.substr(0, url.find('#'));
    const std::size_t question = beforeFragment.find('?');
    if (question == std::string_view::npos)
        return callback;
    std::string_view query = beforeFragment.substr(question + 1);

    // Only the first item of each name counts, also when it has no value.
    struct Slot {
        std::string_view name;
        std::optional<std::string>* value;
        bool seen = false;
    };
    Slot named[] = {{"code", &callback.code}, {"state", &callback.state}, {"error", &callback.error}};
    while (!query.empty()) {
        const std::size_t ampersand = query.find('&');
        const std::string_view item = query.substr(0, ampersand);
        query = ampersand == std::string_view::npos ? std::string_view{} : query.substr(ampersand + 1);

        const std::size_t equals = item.find('=');
        const std::string name = percentDecoded(item.substr(0, equals));
        // Names are compared after decoding, so "c%6Fde=x" fills code.
        for (Slot& slot : named) {
            if (slot.name != name || slot.seen)
                continue;
            slot.seen = true;
            if (equals != std::string_view::npos)
                *slot.value = percentDecoded(item.substr(equals + 1));
        }
    }
    return callback;
}
