const invoke = (command, args = {}) => window.__AMBERWICKFOLD__.invoke(command, args);
invoke("get_bootstrap_state").then(
  (state) => { document.getElementById("app").textContent = JSON.stringify(state); },
  (error) => { document.getElementById("app").textContent = String(error); });
