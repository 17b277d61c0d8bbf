# The commands of the README: `make run` starts the editor, `make test` builds and runs every test,
# `make install` installs it (PREFIX, default /usr/local; DESTDIR for a staged install) and
# `make package` builds the .deb into this folder.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
STAMP := $(BUILD_DIR)/.bootstrapped

PREFIX ?= /usr/local

.PHONY: run run-online test build bench bootstrap clean backend install package

$(STAMP): scripts/bootstrap.sh
	bash scripts/bootstrap.sh
	mkdir -p $(BUILD_DIR) && touch $(STAMP)

bootstrap: $(STAMP)

$(BUILD_DIR)/build.ninja: $(STAMP) CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/src/lumora; \
	else \
	  echo "No display found: starting Lumora under xvfb-run (a virtual display)."; \
	  xvfb-run -a -s "-screen 0 1600x1000x24" $(BUILD_DIR)/src/lumora; \
	fi

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

package: build
	rm -f $(BUILD_DIR)/lumora_*.deb
	cd $(BUILD_DIR) && cpack -G DEB
	cp $(BUILD_DIR)/lumora_*.deb .

# A throwaway PostgreSQL and lumora-devserver on loopback; the client's settings go to $(BUILD_DIR)/backend.env.
# Stop it with: scripts/backend.sh stop
backend: build
	BUILD_DIR=$(BUILD_DIR) bash scripts/backend.sh start

# The editor signed in against the development backend (started when none answers).
run-online: build
	BUILD_DIR=$(BUILD_DIR) bash scripts/run_online.sh

bench: $(STAMP)
	cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_BENCH=ON -DLUMORA_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@for b in $(BUILD_DIR)-bench/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench
