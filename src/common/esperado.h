// What a subsystem returns at its edge: the value, or the text of why there is none.
//
// A failed step reports its reason in words (the log and the outcome label quote them), so the
// error is always a text, in Windows-1252 like every other text of the core. Exceptions stay
// inside a subsystem for what is truly exceptional and never cross its edge or a thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tracora {

// Why a step failed: converts to any Esperado, so `return Falha{"..."};` reads as it means.
struct Falha {
    std::string motivo;
};

template <class T = void>
class [[nodiscard]] Esperado {
  public:
    Esperado(T valor) : estado_(std::in_place_index<0>, std::move(valor)) {}
    Esperado(Falha falha) : estado_(std::in_place_index<1>, std::move(falha)) {}

    bool Ok() const { return estado_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // The value; only when Ok().
    T& operator*() & { return std::get<0>(estado_); }
    const T& operator*() const& { return std::get<0>(estado_); }
    T&& operator*() && { return std::get<0>(std::move(estado_)); }
    T* operator->() { return &std::get<0>(estado_); }
    const T* operator->() const { return &std::get<0>(estado_); }

    // Why it failed; only when !Ok().
    const std::string& Motivo() const { return std::get<1>(estado_).motivo; }

  private:
    std::variant<T, Falha> estado_;
};

// A step with nothing to return but success or its reason.
template <>
class [[nodiscard]] Esperado<void> {
  public:
    Esperado() = default;
    Esperado(Falha falha) : falha_(std::move(falha)) {}

    bool Ok() const { return !falha_; }
    explicit operator bool() const { return Ok(); }
    const std::string& Motivo() const { return falha_->motivo; }

  private:
    std::optional<Falha> falha_;
};

}  // namespace tracora
