// calc_guard.h — keeps exceptions from leaving an interface call of a calculation.
//
// The calculations allocate and may throw (allocation failure, errors of the fit statistics);
// the host's calls must see an HRESULT instead. CalcGuard runs a callable that returns an HRESULT
// and turns what escapes it into a code: allocation failure gives E_OUTOFMEMORY, an exception
// that carries an HRESULT (CalcError, XHResult, XQor) gives that code, anything else E_FAIL.
#pragma once
#include <exception>
#include <new>
#include <utility>

#include "foundation/xqor.h"
#include "hostclient/host_services.h"
#include "platform/base/winerror.h"

namespace CalcEnums {

// An error that carries the HRESULT an interface call should return.
class CalcError : public std::exception {
 public:
  explicit CalcError(HRESULT code) : code_(code) {}
  HRESULT code() const { return code_; }
  const char* what() const noexcept override { return "calculation error"; }

 private:
  HRESULT code_;
};

template <class F>
HRESULT CalcGuard(F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const CalcError& e) {
    return FAILED(e.code()) ? e.code() : E_FAIL;
  } catch (const XHResult& e) {
    return FAILED(e.Code()) ? e.Code() : E_FAIL;
  } catch (const XQor& e) {
    return FAILED(e.Code()) ? e.Code() : E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace CalcEnums
