// A server on 127.0.0.1 that takes every connection and then stops: it never answers, or sends
// one greeting line and nothing more. Each connection stays open, unread, until the object goes.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tracora::teste {

class ServidorParado {
  public:
    // `saudacao`: the line sent on each connection ("220 pronto\r\n"); empty sends nothing.
    explicit ServidorParado(std::string saudacao = "");
    ~ServidorParado();
    ServidorParado(const ServidorParado&) = delete;
    ServidorParado& operator=(const ServidorParado&) = delete;

    int Porta() const { return porta_; }
    // Connections accepted so far.
    int Conexoes() const { return conexoes_; }

  private:
    void Aceitar();

    std::string saudacao_;
    int socket_ = -1;
    int porta_ = 0;
    int parar_[2] = {-1, -1};  // a pipe whose closing ends the accepting thread
    std::atomic<int> conexoes_{0};
    std::vector<int> abertas_;
    std::thread thread_;
};

}  // namespace tracora::teste
