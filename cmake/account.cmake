# The account tests that need a real Secret Service run in a private D-Bus session.
if(TARGET test_account)
  add_test(NAME account_keyring
    COMMAND ${CMAKE_SOURCE_DIR}/tests/account/run-keyring.sh $<TARGET_FILE:test_account>)
  set_tests_properties(account_keyring PROPERTIES TIMEOUT 300)
endif()

# qh-fake-sign-in: the program's own sign-in against the loopback fake service, with the
# browser played by the tool (testing/fake-service/README.md).
add_executable(qh-fake-sign-in ${CMAKE_SOURCE_DIR}/testing/fake-service/tools/sign_in_main.cpp)
target_link_libraries(qh-fake-sign-in PRIVATE quillhaven_core)

add_test(NAME account_fake_sign_in COMMAND ${CMAKE_SOURCE_DIR}/e2e/account-fake-sign-in.sh ${CMAKE_BINARY_DIR})
set_tests_properties(account_fake_sign_in PROPERTIES TIMEOUT 300)
