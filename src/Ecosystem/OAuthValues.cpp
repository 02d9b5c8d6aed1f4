/*
 * Makes the random and derived strings of a PKCE sign-in and encodes form bodies. Both random
 * values and the challenge end in base64Url, so they share one alphabet and carry no padding.
 */
#include "Ecosystem/OAuthValues.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace {

std::string base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// Words counts 32-bit words: 8 give 32 bytes and 43 characters, 4 give 16 bytes and 22 characters.
template <std::size_t Words>
std::string randomBase64Url()
{
    std::array<quint32, Words> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return base64Url(QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)));
}

QByteArray percentEncoded(const std::string& text)
{
    // Letters, digits, "-", ".", "_" and "~" are never encoded; these are kept as well.
    return QByteArray::fromStdString(text).toPercentEncoding("!$'()*,/:;?@");
}

}  // namespace

std::string generatePKCEVerifier()
{
    return randomBase64Url<8>();
}

std::string s256Challenge(std::string_view verifier)
{
    // The hash covers the verifier's characters as sent, not the random bytes behind them.
    const QByteArray digest = QCryptographicHash::hash(QByteArray(verifier.data(), static_cast<qsizetype>(verifier.size())),
                                                       QCryptographicHash::Sha256);
    return base64Url(digest);
}

std::string generateState()
{
    return randomBase64Url<4>();
}

std::string formURLEncoded(const FormFields& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // Even an empty pair adds "=", so an empty body means the first field.
        if (!body.isEmpty())
            body += '&';
        body += percentEncoded(name) + '=' + percentEncoded(value);
    }
    return body.toStdString();
}
