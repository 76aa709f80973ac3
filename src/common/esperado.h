// What a subsystem returns at its edge: the value, or why there is none.
//
// A failed step reports its reason in words (the log and the outcome label quote them), so the
// error is a text, in Windows-1252 like every other text of the core: `Falha`. A caller that must
// tell kinds of failure apart gets an error type of its own that also carries the text in
// `motivo` (the SMTP sender's ErroSmtp). Exceptions stay inside a subsystem for what is truly
// exceptional and never cross its edge or a thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tracora {

// Why a step failed: converts to any Esperado, so `return Falha{"..."};` reads as it means.
struct Falha {
    Falha(std::string texto) : motivo(std::move(texto)) {}
    Falha(std::string_view texto) : motivo(texto) {}
    Falha(const char* texto) : motivo(texto) {}
    std::string motivo;
};

template <class T = void, class E = Falha>
class [[nodiscard]] Esperado {
  public:
    Esperado(T valor) : estado_(std::in_place_index<0>, std::move(valor)) {}
    Esperado(E erro) : estado_(std::in_place_index<1>, std::move(erro)) {}

    bool Ok() const { return estado_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // The value; only when Ok().
    T& operator*() & { return std::get<0>(estado_); }
    const T& operator*() const& { return std::get<0>(estado_); }
    T&& operator*() && { return std::get<0>(std::move(estado_)); }
    T* operator->() { return &std::get<0>(estado_); }
    const T* operator->() const { return &std::get<0>(estado_); }

    // Why it failed; only when !Ok().
    const E& Erro() const { return std::get<1>(estado_); }
    const std::string& Motivo() const { return Erro().motivo; }

  private:
    std::variant<T, E> estado_;
};

// A step with nothing to return but success or why it failed.
template <class E>
class [[nodiscard]] Esperado<void, E> {
  public:
    Esperado() = default;
    Esperado(E erro) : erro_(std::move(erro)) {}

    bool Ok() const { return !erro_; }
    explicit operator bool() const { return Ok(); }
    const E& Erro() const { return *erro_; }
    const std::string& Motivo() const { return erro_->motivo; }

  private:
    std::optional<E> erro_;
};

}  // namespace tracora
