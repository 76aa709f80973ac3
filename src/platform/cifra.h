// The system's cryptography, as the protected passwords use it: random bytes, AES-256-GCM and the
// wiping of secrets. OpenSSL on POSIX systems, Windows' own CNG on Windows; both give the same
// bytes, so a Tracora.ini protected on one system reads on the other with the same key.
#pragma once

#include <cstddef>
#include <span>

namespace tracora::plataforma {

inline constexpr std::size_t kTamanhoChaveAes = 32;  // AES-256
inline constexpr std::size_t kTamanhoNonceGcm = 12;
inline constexpr std::size_t kTamanhoTagGcm = 16;

// Fills `bytes` from the system's cryptographic random source; false when it cannot.
[[nodiscard]] bool BytesAleatorios(std::span<unsigned char> bytes);

// Encrypts `claro` into `cifra` (of the same size) with AES-256-GCM, authenticating `associados`
// with it, and writes the tag; false when the system's cipher fails.
[[nodiscard]] bool CifrarAesGcm(std::span<const unsigned char, kTamanhoChaveAes> chave,
                                std::span<const unsigned char, kTamanhoNonceGcm> nonce,
                                std::span<const unsigned char> associados,
                                std::span<const unsigned char> claro,
                                std::span<unsigned char> cifra,
                                std::span<unsigned char, kTamanhoTagGcm> tag);

// The reverse: false when the tag does not match (a damaged value, another key, other associated
// data) or the cipher fails; `claro` then holds nothing of the value.
[[nodiscard]] bool DecifrarAesGcm(std::span<const unsigned char, kTamanhoChaveAes> chave,
                                  std::span<const unsigned char, kTamanhoNonceGcm> nonce,
                                  std::span<const unsigned char> associados,
                                  std::span<const unsigned char> cifra,
                                  std::span<const unsigned char, kTamanhoTagGcm> tag,
                                  std::span<unsigned char> claro);

// Overwrites a secret in memory in a way the compiler may not leave out.
void ApagarSegredo(std::span<unsigned char> bytes);

}  // namespace tracora::plataforma
