// platform/scoped_service.h - puts a substitute service in place for one scope (tests).
//
//   ScopedService<Service, set_service> s(replacement);  // set_service(&replacement) now,
//                                                         // the previous one back at the end
#pragma once

namespace platform {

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
