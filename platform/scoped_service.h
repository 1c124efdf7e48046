// platform/scoped_service.h - process-wide services that tests can substitute.
//
//   ServiceSlot<Service>::get(host)       the substitute in place, else `host`
//   ServiceSlot<Service>::replace(s)      puts `s` in place (nullptr: host); returns the old
//   ScopedService<Service, set_service> s(replacement);  // set_service(&replacement) now,
//                                                         // the previous one back at the end
#pragma once

namespace platform {

template <class Service>
class ServiceSlot {
 public:
  static Service& get(Service& host) {
    Service* substitute = current();
    return substitute ? *substitute : host;
  }
  static Service* replace(Service* substitute) {
    Service* previous = current();
    current() = substitute;
    return previous;
  }

 private:
  static Service*& current() {
    static Service* substitute = nullptr;
    return substitute;
  }
};

template <class Service, Service* (*set_service)(Service*)>
class ScopedService {
 public:
  explicit ScopedService(Service& replacement) : previous_(set_service(&replacement)) {}
  ~ScopedService() { set_service(previous_); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Service* previous_;
};

}  // namespace platform
