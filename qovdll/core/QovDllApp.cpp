// The library's application object. Loading the library constructs it and unloading destroys
// it; it holds nothing and runs nothing of its own, so loading opens no file or device.
namespace {

class CQovDllApp {
 public:
  CQovDllApp() = default;
  virtual ~CQovDllApp() = default;
};

CQovDllApp theApp;

}  // namespace
