import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './App.vue'
import './styles/common.css'

createApp(App).use(createPinia()).mount('#app')
