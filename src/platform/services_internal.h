// Pieces shared by the desktop and test versions of the outside services (services_*.cpp only).
#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "platform/services.h"

namespace gb {

// The house advert: loads on the next Poll, is shown by the scene's AdPresenter. Scripted, it
// follows the answers and its player closes it (after one second when closed early, else
// half a second after the countdown); unscripted, the player closes it.
class HouseAdService : public AdService {
 public:
  HouseAdService(ServiceAnswers answers, bool scripted);
  ~HouseAdService() override;
  void Initialize(std::function<void()> done) override;
  std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId, RewardedAdEvents events) override;
  void Load(RewardedAd& ad) override;
  void Poll(float unscaledDt) override;
  void SetPresenter(AdPresenter* presenter) override { presenter_ = presenter; }
  void Show(RewardedAd& ad);
  void Forget(RewardedAd* ad);

 private:
  ServiceAnswers answers_;
  bool scripted_;
  AdPresenter* presenter_ = nullptr;
  std::vector<RewardedAd*> loading_;
  std::vector<std::function<void()>> queue_;
  float shownFor_ = 0, closeAt_ = -1;
};

// Runs the check on a worker thread per request; the destructor joins them.
class WorkerAppServices : public AppServices {
 public:
  explicit WorkerAppServices(std::function<DependencyStatus()> check);
  ~WorkerAppServices() override;
  void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) override;

 private:
  std::function<DependencyStatus()> check_;
  std::vector<std::thread> threads_;
};

}  // namespace gb
