/*
 * Encrypts a text under a constant key and returns the IV and the cipher text as one base64
 * string. The random variant only draws an IV and hands over to the one that takes it, which gives
 * the same output for the same text and IV. No state is kept between calls, and a failing OpenSSL
 * call ends in an empty string.
 */
#include "util/obscure.h"

#include <QRandomGenerator>

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace {

constexpr int kBlockSize = 16;

// The engine's own key for obscured values.
constexpr std::array<unsigned char, 32> kKey = {
    0x9c, 0x93, 0x5b, 0x48, 0x73, 0x0a, 0x55, 0x4d, 0x6b, 0xfd, 0x7c, 0x63, 0xc8, 0x86, 0xa9, 0x2b,
    0xd3, 0x90, 0x19, 0x8e, 0xb8, 0x12, 0x8a, 0xfb, 0xf4, 0xde, 0x16, 0x2b, 0x8b, 0x95, 0xf6, 0x38,
};

} // namespace

namespace obscure {

QString obscureWithIv(const QString& plain, const QByteArray& iv)
{
    if (iv.size() != kBlockSize)
        return {};
    const QByteArray in = plain.toUtf8();
    // The buffer starts as the IV and grows by the cipher text, which counter mode keeps as long
    // as the input: 5 bytes of UTF-8 make 16 + 5 = 21 bytes, or 28 characters.
    QByteArray out = iv;
    out.resize(kBlockSize + in.size());
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    int written = 0;
    int finished = 0;
    auto* target = reinterpret_cast<unsigned char*>(out.data() + kBlockSize);
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, kKey.data(),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_EncryptUpdate(context.get(), target, &written,
                          reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), target + written, &finished) != 1 ||
        written + finished != in.size())
        return {};
    return QString::fromLatin1(out.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString obscure(const QString& plain)
{
    if (plain.isEmpty())
        return {};
    QByteArray iv(kBlockSize, Qt::Uninitialized);
    // fillRange counts 32-bit words, so 16 / 4 = 4 of them fill the IV.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(iv.data()), kBlockSize / 4);
    return obscureWithIv(plain, iv);
}

} // namespace obscure
